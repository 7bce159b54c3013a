// SPDX-License-Identifier: Apache-2.0
using System;

namespace Dev.KespApi
{
    // KespWatchEvent, the library's, is generated from kesp_read.h
    // (KespReadApi.cs, in the packed package).

    // Says when what a listener should be told has changed, on the rules of
    // the library's watcher (kesp_read.h), the same in every binding: the
    // first reading; a change of status at once, with the reading's score
    // for a Reading and 0 for any other; a drop of the score at once; a rise
    // only once it has held for the rise dwell, the score reported being the
    // highest that every reading of the last dwell reached. Time is the
    // readings' own TimeNanos.
    //
    // The caller owns it, from one thread at a time: call Update() every
    // frame (it reads every period on its clock and reports a change to
    // Changed), or feed it readings of your own with Add(). Neither
    // allocates. On an Android player the library's watcher decides; in the
    // Editor and on desktop players a port of it does, which gives the same
    // events (checked against the library's own test vectors).
    public sealed class KespWatcher
    {
        // The rise dwell of Kesp.Watch(periodMillis): ten seconds, as Java's
        // (KESP_WATCH_DEFAULT_DWELL_MS).
        public const long DefaultRiseDwellMillis = KespLayout.DefaultRiseDwellMillis;

        private const long NanosPerMilli = 1000000;

        private readonly IKespClock clock;
        // Where Update() reads: null for Kesp.Read(), the driver's.
        private readonly KespSources sources;
        private readonly long periodNanos;
        private readonly long dwellNanos;
        private long readAt;
        private bool hasRead;
#if UNITY_ANDROID && !UNITY_EDITOR
        private readonly long[] state = new long[KespLayout.WatchSize / 8];
        private bool loaded;
#else
        private readonly KespWatchMachine machine;
        private KespSource lastSource;
        private long lastTaken;
#endif

        // A watcher that reads every periodMillis (0: at every Update()) on
        // `clock` (the process's monotonic clock by default: pass the
        // replay's clock where a replay runs on a clock of its own), with a
        // rise dwell of riseDwellMillis; on `sources`' readings where given
        // (KespSources.Watch), else on Kesp.Read()'s. Throws
        // ArgumentOutOfRangeException for a negative period or dwell.
        public KespWatcher(long periodMillis, long riseDwellMillis = DefaultRiseDwellMillis, IKespClock clock = null,
                           KespSources sources = null)
            : this(clock, Nanos(periodMillis, nameof(periodMillis)), Nanos(riseDwellMillis, nameof(riseDwellMillis)),
                   sources)
        {
        }

        private KespWatcher(IKespClock clock, long periodNanos, long riseDwellNanos, KespSources sources = null)
        {
            this.sources = sources;
            if (periodNanos < 0)
            {
                throw new ArgumentOutOfRangeException(nameof(periodNanos), periodNanos, "a period of 0 or more");
            }
            if (riseDwellNanos < 0)
            {
                throw new ArgumentOutOfRangeException(nameof(riseDwellNanos), riseDwellNanos,
                                                      "a rise dwell of 0 or more");
            }
            this.clock = clock ?? KespStopwatchClock.Instance;
            this.periodNanos = periodNanos;
            dwellNanos = riseDwellNanos;
#if !(UNITY_ANDROID && !UNITY_EDITOR)
            machine = new KespWatchMachine(dwellNanos);
#endif
            Reset();
        }

        // The same with the period and the dwell in nanoseconds, the
        // readings' own unit.
        public static KespWatcher FromNanos(long periodNanos, long riseDwellNanos, IKespClock clock = null)
        {
            return new KespWatcher(clock, periodNanos, riseDwellNanos);
        }

        private static long Nanos(long millis, string name)
        {
            if (millis < 0 || millis > long.MaxValue / NanosPerMilli)
            {
                throw new ArgumentOutOfRangeException(name, millis, "0 or more milliseconds");
            }
            return millis * NanosPerMilli;
        }

        // Each report: the score (0 when the reading's status is not
        // Reading) and the reading that made the change. Raised by Update()
        // and Add(), on the caller's thread.
        public event Action<int, KespReading> Changed;

        public long PeriodNanos => periodNanos;

        public long RiseDwellNanos => dwellNanos;

        // Where set, each reading Update() makes is put on the app's system
        // trace's counters too (KespTrace), before the watcher takes it. The
        // caller owns the trace and disposes of it; null (the default) is none.
        public KespTrace Trace { get; set; }

        // What tracing the last reading Update() made did: Off until a
        // reading is traced, and while Trace is null.
        public KespTraceStatus TraceStatus { get; private set; } = KespTraceStatus.Off;

        // What the last reading taken changed: None until the first.
        public KespWatchEvent Event { get; private set; }

        // Whether a first reading was reported since the watcher was made or
        // reset.
        public bool HasReported { get; private set; }

        // The status last reported; NotLoaded before the first report.
        public KespStatus Status { get; private set; }

        // The score last reported: -2 to 9 for a Reading, else 0.
        public int Score { get; private set; }

        // Forgets every reading, as a new watcher: the next Update() reads.
        public void Reset()
        {
            hasRead = false;
            Event = KespWatchEvent.None;
            HasReported = false;
            Status = KespStatus.NotLoaded;
            Score = 0;
#if UNITY_ANDROID && !UNITY_EDITOR
            loaded = KespNative.WatchInit(state, dwellNanos) == (int)KespWatchEvent.None;
#else
            machine.Reset();
            lastSource = KespSource.None;
            lastTaken = long.MinValue;
#endif
        }

        // Reads (Kesp.Read()) and takes the reading when a period has passed
        // on the clock since the last reading it made, the first call at
        // once; returns what changed, or None when no reading was due.
        public KespWatchEvent Update()
        {
            long now = clock.NowNanos;
            if (hasRead && now - readAt < periodNanos)
            {
                return KespWatchEvent.None;
            }
            hasRead = true;
            readAt = now;
            KespReading reading = sources != null ? sources.Read() : Kesp.Read();
            KespTrace trace = Trace;
            TraceStatus = trace != null ? trace.Reading(reading) : KespTraceStatus.Off;
            return Add(reading);
        }

        // Add(KespReading) for a reading the caller keeps.
        public KespWatchEvent Add(MutableKespReading reading)
        {
            if (reading == null)
            {
                throw new ArgumentNullException(nameof(reading));
            }
            return Add(reading.ToReading());
        }

        // Takes a reading, in the order of the readings' times, and returns
        // what changed: a positive event is a report of Status and Score
        // with this reading (raised to Changed too), None nothing to report,
        // Invalid a reading not taken (timed before the previous one, or a
        // Reading scored outside -2 to 9).
        public KespWatchEvent Add(KespReading reading)
        {
            KespWatchEvent result = Take(reading);
            if (result == KespWatchEvent.Invalid)
            {
                return result;
            }
            Event = result;
            if (result > KespWatchEvent.None)
            {
                HasReported = true;
                Changed?.Invoke(Score, reading);
            }
            return result;
        }

        private KespWatchEvent Take(KespReading reading)
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            if (!loaded)
            {
                // Without the library every reading is NotLoaded: the first
                // is all there is to report, as in Java.
                if (HasReported)
                {
                    return KespWatchEvent.None;
                }
                Status = reading.Status;
                Score = 0;
                return KespWatchEvent.First;
            }
            KespWatchEvent result = KespNative.WatchEvent(KespNative.WatchAdd(state, reading));
            if (result != KespWatchEvent.Invalid)
            {
                // The status and the score at offsets 8 and 12 of struct
                // kesp_watch (every Android ABI is little-endian).
                Status = (KespStatus)unchecked((int)state[1]);
                Score = unchecked((int)(state[1] >> 32));
            }
            return result;
#else
            // A reading of another source than the last is on another scale:
            // the watcher starts from it, and reports it as a change of
            // status, as the library's does.
            bool newSource = reading.Source != KespSource.None && lastSource != KespSource.None &&
                             reading.Source != lastSource;
            if (newSource)
            {
                if (reading.TimeNanos < lastTaken)
                {
                    return KespWatchEvent.Invalid;
                }
                machine.Reset();
            }
            KespWatchEvent result = machine.Add(reading.IsReading, (int)reading.Status, reading.Score,
                                                reading.TimeNanos);
            if (result != KespWatchEvent.Invalid)
            {
                if (newSource)
                {
                    result = KespWatchEvent.Status;
                }
                if (reading.Source != KespSource.None)
                {
                    lastSource = reading.Source;
                }
                lastTaken = reading.TimeNanos;
                Status = (KespStatus)machine.Status;
                Score = machine.Score;
            }
            return result;
#endif
        }

        public override string ToString()
        {
            return Event + " status=" + Status + " score=" + Score;
        }
    }
}
