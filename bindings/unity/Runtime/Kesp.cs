// SPDX-License-Identifier: Apache-2.0
using System;

namespace Dev.KespApi
{
    // The CPU's thermal headroom, fresh on every call, from any thread.
    //
    // On an Android player each call reads the SoC's thermal driver through
    // libkesp.so (the score) and libkesp_read.so (the reading and the trend).
    // In the Editor and on desktop players, which have no such driver, the
    // same calls answer from the replay that KespReplay.Start runs, if any:
    // a recording of a device or a shipped scenario, in-process, at a speed
    // the caller sets. Without a library or a replay, Score() is 0,
    // ScoreOrNull() null and the reading's status NotLoaded; nothing throws.
    public static class Kesp
    {
        // The score from -2 (well above the limit) to 9 (far below it);
        // 0 also when there is no reading.
        public static int Score()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            return KespNative.Score();
#else
            return KespReplay.ReadNow().Score;
#endif
        }

        // The score, or null when there is no reading (and why is in Read()).
        public static int? ScoreOrNull()
        {
            KespReading reading = Read();
            return reading.IsReading ? reading.Score : (int?)null;
        }

        // Both entries, with the reason when there is no reading.
        public static KespReading Read()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            return KespNative.Read();
#else
            return KespReplay.ReadNow();
#endif
        }

        // Read() into a reading the caller keeps, allocating nothing (as
        // Read() itself, whose reading is a struct); returns `into`.
        public static MutableKespReading Read(MutableKespReading into)
        {
            if (into == null)
            {
                throw new ArgumentNullException(nameof(into));
            }
            into.Set(Read());
            return into;
        }

        // Whether kesp answers at all: on an Android player, whether a
        // KespSources reading would come from some source now, the driver or
        // the platform's thermal API (API 30 and later), false without the
        // library; it may load libandroid.so and make binder calls, so ask it
        // once, at start. In the Editor, whether the sources would give a
        // reading on the replay's row: its driver's, else its platform's
        // (KespRecording.SourcesReadingOfRow).
        public static bool IsAvailable
        {
            get
            {
#if UNITY_ANDROID && !UNITY_EDITOR
                return KespNative.Available() != 0;
#else
                return KespReplay.ReadSourcesNow().IsReading;
#endif
            }
        }

        // The source IsAvailable found, None where it is false (and for a
        // source of a later library than this package).
        public static KespSource AvailableSource
        {
            get
            {
#if UNITY_ANDROID && !UNITY_EDITOR
                return KespNative.Source(KespNative.Available());
#else
                KespReading reading = KespReplay.ReadSourcesNow();
                return reading.IsReading ? reading.Source : KespSource.None;
#endif
            }
        }

        // Readings from whichever source answers (KespSources), the caller's
        // to dispose of; with a zoneType, the thermal zone it names last.
        public static KespSources Sources(string zoneType = null, int zoneLimit = 0)
        {
            return new KespSources(zoneType, zoneLimit);
        }

        // A new, empty trend, the caller's to feed with readings.
        public static KespTrend Trend()
        {
            return new KespTrend();
        }

        // A new watcher, the caller's to update every frame: it reads every
        // periodMillis and reports a change to its Changed event, on the
        // rules every binding's watcher has (KespWatcher).
        public static KespWatcher Watch(long periodMillis, long riseDwellMillis = KespWatcher.DefaultRiseDwellMillis)
        {
            return new KespWatcher(periodMillis, riseDwellMillis);
        }

        // True where the calls read the device's driver through the
        // libraries (an Android player), false where they answer from a replay.
        public static bool IsDevice
        {
            get
            {
#if UNITY_ANDROID && !UNITY_EDITOR
                return true;
#else
                return false;
#endif
            }
        }

        // Why a library or one of its functions could not be used (the
        // DllNotFoundException or EntryPointNotFoundException its call
        // threw), the same on every later call; null while all could or
        // before the first call, and always in the Editor.
        public static Exception LoadError
        {
            get
            {
#if UNITY_ANDROID && !UNITY_EDITOR
                return KespNative.LoadError;
#else
                return null;
#endif
            }
        }
    }
}
