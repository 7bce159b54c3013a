// SPDX-License-Identifier: Apache-2.0
// A port of tools/simulate/replay/replay.h: the rows at their times divided by the speed.
using System;
using System.Diagnostics;

namespace Dev.KespApi
{
    // A monotonic clock in nanoseconds: where a replay takes its time from.
    public interface IKespClock
    {
        long NowNanos { get; }
    }

    // The process's monotonic clock, through System.Diagnostics.Stopwatch.
    public sealed class KespStopwatchClock : IKespClock
    {
        public static readonly KespStopwatchClock Instance = new KespStopwatchClock();

        public long NowNanos
        {
            get
            {
                long ticks = Stopwatch.GetTimestamp();
                long frequency = Stopwatch.Frequency;
                return ticks / frequency * 1000000000L + ticks % frequency * 1000000000L / frequency;
            }
        }
    }

    // Plays a recording in-process, for the Editor and desktop players,
    // where Kesp's calls answer from it: from the moment it starts, each
    // row gives the reading from its time divided by the speed on, until the
    // next row's. At the end the last row holds, or with `loop` the
    // recording starts over once its last row has lasted as long as the gap
    // before it. The readings carry the clock's time. A replay is one for
    // the whole process; starting another replaces it.
    public static class KespReplay
    {
        private sealed class Session
        {
            internal KespRecording Recording;
            internal double Speed;
            internal bool Loop;
            internal long Period;  // the recording's length when looping
            internal IKespClock Clock;
            internal long Start;
        }

        private static volatile Session current;

        private sealed class RecordingTime : IKespClock
        {
            public long NowNanos
            {
                get
                {
                    Session session = current;
                    return session == null ? 0 : Elapsed(session, session.Clock.NowNanos);
                }
            }
        }

        // The replay's clock: the recording's own time, in nanoseconds since
        // the replay started, at the replay's speed (and on past the end,
        // also when it loops); 0 without a replay. A governor timed by it
        // acts at the recording's times at any speed, as it would on the
        // device that was recorded, where the readings' own time serves.
        public static readonly IKespClock Clock = new RecordingTime();

        // Starts replaying `recording` now, `speed` times as fast as it was
        // recorded, on `clock` (the process's monotonic clock by default).
        public static void Start(KespRecording recording, double speed = 1, bool loop = false,
                                 IKespClock clock = null)
        {
            if (recording == null)
            {
                throw new ArgumentNullException(nameof(recording));
            }
            if (!(speed > 0) || double.IsInfinity(speed))
            {
                throw new ArgumentOutOfRangeException(nameof(speed), speed, "a speed above 0");
            }
            int last = recording.Count - 1;
            long period = last > 0 ? 2 * recording.TimeOfRow(last) - recording.TimeOfRow(last - 1) : 0;
            IKespClock chosen = clock ?? KespStopwatchClock.Instance;
            current = new Session
            {
                Recording = recording,
                Speed = speed,
                Loop = loop && period > 0,
                Period = period,
                Clock = chosen,
                Start = chosen.NowNanos,
            };
        }

        // Ends the replay: Kesp's calls answer NotLoaded again.
        public static void Stop()
        {
            current = null;
        }

        public static bool IsRunning => current != null;

        // The recording being replayed, or null.
        public static KespRecording Recording => current?.Recording;

        // Where in the recording the replay is at `timeNanos` on its clock:
        // the time since the recording's start, in nanoseconds.
        public static long PositionAt(long timeNanos)
        {
            Session session = current;
            return session == null ? 0 : Position(session, timeNanos);
        }

        internal static KespReading ReadNow()
        {
            Session session = current;
            if (session == null)
            {
                return KespReading.NotLoaded;
            }
            long now = session.Clock.NowNanos;
            KespRecording recording = session.Recording;
            return recording.ReadingOfRow(recording.RowAt(Position(session, now)), now);
        }

        // The reading of the sources on the row in force (KespSources in the
        // Editor, and what IsAvailable asks).
        internal static KespReading ReadSourcesNow()
        {
            Session session = current;
            if (session == null)
            {
                return KespReading.NotLoaded;
            }
            long now = session.Clock.NowNanos;
            KespRecording recording = session.Recording;
            return recording.SourcesReadingOfRow(recording.RowAt(Position(session, now)), now);
        }

        private static long Position(Session session, long now)
        {
            long position = Elapsed(session, now);
            return session.Loop ? position % session.Period : position;
        }

        private static long Elapsed(Session session, long now)
        {
            double elapsed = (now - session.Start) * session.Speed;
            return elapsed >= long.MaxValue ? long.MaxValue : (long)elapsed;
        }
    }
}
