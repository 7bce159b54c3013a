// SPDX-License-Identifier: Apache-2.0
using System;
using System.Threading;

namespace Dev.KespApi
{
    // KespSource, the library's, is generated from kesp_read.h (KespReadApi.cs,
    // in the packed package).

    // Readings from whichever source answers on this device: the SoC's
    // thermal driver where its entries give a reading, else the platform's
    // thermal API (its headroom from API 31, its status alone on API 30),
    // else the thermal zone the caller opted in to; Source says which gave
    // each reading. The platform is asked at most once a second whatever
    // the number of threads reading: share one instance between all of
    // them. Safe from any thread; Dispose() waits for reads under way, and a
    // read after it gives the status Invalid. Nothing throws.
    //
    // In the Editor and on desktop players, which have neither the driver
    // nor the platform's API, Read() answers from the replay that
    // KespReplay.Start runs: the row's driver, else the platform's answer
    // the row holds (KespRecording.SourcesReadingOfRow).
    public sealed class KespSources : IDisposable
    {
        // kesp_sources_init()'s flags.
        private const int DriverFlag = 1;
        private const int PlatformFlag = 2;
        private const int ZoneFlag = 4;

#if UNITY_ANDROID && !UNITY_EDITOR
        // Reads share the native state, which the library makes safe between
        // threads; Dispose() alone takes it whole, since the state must not
        // be freed under a read.
        private readonly ReaderWriterLockSlim gate = new ReaderWriterLockSlim();
        private IntPtr state;
        private readonly bool loaded;
#else
        private bool disposed;
#endif

        // The driver, else the platform (KESP_SOURCES_DEFAULT); with a
        // zoneType, then the first thermal zone whose type starts with it,
        // scored against zoneLimit (millidegrees Celsius).
        public KespSources(string zoneType = null, int zoneLimit = 0)
        {
            int flags = DriverFlag | PlatformFlag | (zoneType != null ? ZoneFlag : 0);
#if UNITY_ANDROID && !UNITY_EDITOR
            state = KespNative.SourcesOpen(flags, zoneType, zoneLimit);
            loaded = KespNative.LoadError == null;
#else
            GC.KeepAlive(flags);
#endif
        }

        // A reading from the first source that answers, with why there is none
        // when none does.
        public KespReading Read()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            gate.EnterReadLock();
            try
            {
                if (state != IntPtr.Zero)
                {
                    return KespNative.SourcesRead(state);
                }
            }
            finally
            {
                gate.ExitReadLock();
            }
            return loaded ? Invalid() : KespReading.NotLoaded;
#else
            return disposed ? Invalid() : KespReplay.ReadSourcesNow();
#endif
        }

        // Read() into a reading the caller keeps; returns `into`.
        public MutableKespReading Read(MutableKespReading into)
        {
            if (into == null)
            {
                throw new ArgumentNullException(nameof(into));
            }
            into.Set(Read());
            return into;
        }

        // A watcher on these readings, the caller's to update every frame, on
        // the rules of every binding's watcher (KespWatcher).
        public KespWatcher Watch(long periodMillis, long riseDwellMillis = KespWatcher.DefaultRiseDwellMillis,
                                 IKespClock clock = null)
        {
            return new KespWatcher(periodMillis, riseDwellMillis, clock, this);
        }

        // Releases the native state once every read under way has ended; may
        // be called more than once, from any thread.
        public void Dispose()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            gate.EnterWriteLock();
            try
            {
                if (state != IntPtr.Zero)
                {
                    KespNative.SourcesClose(state);
                    state = IntPtr.Zero;
                }
            }
            finally
            {
                gate.ExitWriteLock();
            }
#else
            disposed = true;
#endif
        }

        private static KespReading Invalid()
        {
            return new KespReading(KespStatus.Invalid, KespEntry.None, 0, 0, 0, 0, 0, KespStopwatchClock.Instance.NowNanos);
        }
    }
}
