// SPDX-License-Identifier: Apache-2.0
#if UNITY_ANDROID && !UNITY_EDITOR
using System;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Dev.KespApi
{
    // The two libraries of an Android player, for the ABIs the package
    // ships. Either library that cannot be loaded, or an older one without a
    // function, makes every call answer "not loaded" (a score of 0, the
    // status NotLoaded), whichever call found it so: the first call of any
    // resolves every function of both before it calls one, and a function
    // that the runtime resolves only when called is remembered the first
    // time it fails. Nothing throws.
    internal static class KespNative
    {
        private const int ReadingSize = KespLayout.ReadingSize;
        internal const int TrendSize = KespLayout.TrendSize;
        internal const int WatchSize = KespLayout.WatchSize;

        // struct kesp_reading, field for field.
        [StructLayout(LayoutKind.Sequential)]
        private struct NativeReading
        {
            public uint Size;
            public int Status;
            public int Entry;
            public int Error;
            public int Temperature;
            public int Limit;
            public int Headroom;
            public int Score;
            public long TimeNanos;
            public int Source;
            public int PlatformStatus;
            public double PlatformHeadroom;
        }

        [DllImport("kesp", EntryPoint = "kesp_score")]
        private static extern int kesp_score();

        [DllImport("kesp_read", EntryPoint = "kesp_read")]
        private static extern int kesp_read(ref NativeReading reading, UIntPtr size);

        // A trend is a long[TrendSize / 8], pinned for the call: the library
        // keeps no pointer to it.
        [DllImport("kesp_read", EntryPoint = "kesp_trend_init")]
        private static extern int kesp_trend_init(long[] trend, UIntPtr size);

        [DllImport("kesp_read", EntryPoint = "kesp_trend_add")]
        private static extern int kesp_trend_add(long[] trend, int temperature, int limit, long timeNanos);

        [DllImport("kesp_read", EntryPoint = "kesp_trend_add_reading")]
        private static extern int kesp_trend_add_reading(long[] trend, ref NativeReading reading);

        // A watcher likewise, a long[WatchSize / 8].
        [DllImport("kesp_read", EntryPoint = "kesp_watch_init")]
        private static extern int kesp_watch_init(long[] watch, UIntPtr size, long riseDwellNanos);

        [DllImport("kesp_read", EntryPoint = "kesp_watch_add")]
        private static extern int kesp_watch_add(long[] watch, ref NativeReading reading);

        // The sources' state lives in native memory (Marshal.AllocHGlobal):
        // other threads' reads use its atomics, so it must not move.
        [DllImport("kesp_read", EntryPoint = "kesp_sources_init")]
        private static extern int kesp_sources_init(IntPtr sources, UIntPtr size, int flags,
                                                    [MarshalAs(UnmanagedType.LPStr)] string zoneType,
                                                    int zoneLimit);

        [DllImport("kesp_read", EntryPoint = "kesp_sources_read")]
        private static extern int kesp_sources_read(IntPtr sources, ref NativeReading reading, UIntPtr size);

        [DllImport("kesp_read", EntryPoint = "kesp_sources_close")]
        private static extern void kesp_sources_close(IntPtr sources);

        [DllImport("kesp_read", EntryPoint = "kesp_available")]
        private static extern int kesp_available();

        // The trace's state lives in native memory, as the sources' does; a
        // null trend array is no trend. They are resolved when called: a
        // library without them (older than this package) leaves the trace
        // alone not loaded, and every other call as it is.
        [DllImport("kesp_read", EntryPoint = "kesp_trace_init")]
        private static extern int kesp_trace_init(IntPtr trace, UIntPtr size);

        [DllImport("kesp_read", EntryPoint = "kesp_trace_reading")]
        private static extern int kesp_trace_reading(IntPtr trace, ref NativeReading reading, long[] trend);

        [DllImport("kesp_read", EntryPoint = "kesp_trace_close")]
        private static extern void kesp_trace_close(IntPtr trace);

        private static volatile Exception loadError;
        private static volatile bool resolved;

        // Why a library or one of its functions could not be used, or null
        // while all could.
        internal static Exception LoadError => loadError;

        // Whether both libraries, with every function this package calls,
        // can be used; resolves them on the first call.
        private static bool Loaded()
        {
            if (!resolved)
            {
                Resolve();
            }
            return loadError == null;
        }

        private static void Resolve()
        {
            foreach (string name in new[] { nameof(kesp_score), nameof(kesp_read), nameof(kesp_trend_init),
                                            nameof(kesp_trend_add), nameof(kesp_trend_add_reading),
                                            nameof(kesp_watch_init),
                                            nameof(kesp_watch_add), nameof(kesp_sources_init),
                                            nameof(kesp_sources_read), nameof(kesp_sources_close),
                                            nameof(kesp_available) })
            {
                try
                {
                    Marshal.Prelink(typeof(KespNative).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static));
                }
                catch (DllNotFoundException error)
                {
                    Failed(error);
                    break;
                }
                catch (EntryPointNotFoundException error)
                {
                    Failed(error);
                    break;
                }
                catch (Exception)
                {
                    // A runtime that resolves a function only when it is
                    // called (NotSupportedException): the call will tell.
                }
            }
            resolved = true;
        }

        private static void Failed(Exception error)
        {
            if (loadError == null)
            {
                loadError = error;
            }
        }

        // The library's values as this version's enums: a reading's status it
        // does not know (a later library's) reads as Unreadable, a trend's as
        // Noisy (KespTrend then gives no seconds left), the rules kesp_read.h
        // gives every binding.
        internal static KespStatus Status(int code)
        {
            return code >= 0 && code <= KespLayout.HighestStatus ? (KespStatus)code : KespStatus.Unreadable;
        }

        internal static KespEntry Entry(int code)
        {
            return code >= 0 && code <= KespLayout.HighestEntry ? (KespEntry)code : KespEntry.None;
        }

        internal static KespSource Source(int code)
        {
            return code >= 0 && code <= KespLayout.HighestSource ? (KespSource)code : KespSource.None;
        }

        internal static KespTrendStatus TrendStatus(int code)
        {
            return code >= 0 && code <= KespLayout.HighestTrendStatus ? (KespTrendStatus)code
                                                                      : KespTrendStatus.Noisy;
        }

        // A watcher's event as this version's enum, by kesp_read.h's rule for
        // one a binding does not know (a later library's): a positive one is
        // a report, read as Status; a negative one took nothing, Invalid.
        internal static KespWatchEvent WatchEvent(int code)
        {
            if (code >= (int)KespWatchEvent.NotLoaded && code <= (int)KespWatchEvent.Rise)
            {
                return (KespWatchEvent)code;
            }
            return code > 0 ? KespWatchEvent.Status : KespWatchEvent.Invalid;
        }

        internal static int Score()
        {
            if (!Loaded())
            {
                return 0;
            }
            try
            {
                return kesp_score();
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            return 0;
        }

        internal static KespReading Read()
        {
            if (!Loaded())
            {
                return KespReading.NotLoaded;
            }
            var reading = new NativeReading();
            try
            {
                kesp_read(ref reading, new UIntPtr(ReadingSize));
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
                return KespReading.NotLoaded;
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
                return KespReading.NotLoaded;
            }
            return FromNative(reading);
        }

        private static KespReading FromNative(NativeReading reading)
        {
            return new KespReading(Status(reading.Status), Entry(reading.Entry), reading.Error,
                                   reading.Temperature, reading.Limit, reading.Headroom, reading.Score,
                                   reading.TimeNanos, Source(reading.Source), reading.PlatformStatus,
                                   reading.PlatformHeadroom);
        }

        // kesp_available(): the library's value of the source that would
        // answer now (a later library's kind too), 0 without the library.
        internal static int Available()
        {
            if (!Loaded())
            {
                return 0;
            }
            try
            {
                return kesp_available();
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            return 0;
        }

        // A new native state for `flags`, or IntPtr.Zero without the library
        // or where kesp_sources_init() refuses it.
        internal static IntPtr SourcesOpen(int flags, string zoneType, int zoneLimit)
        {
            if (!Loaded())
            {
                return IntPtr.Zero;
            }
            IntPtr sources = Marshal.AllocHGlobal(KespLayout.SourcesSize);
            try
            {
                if (kesp_sources_init(sources, new UIntPtr(KespLayout.SourcesSize), flags, zoneType, zoneLimit) == 0)
                {
                    return sources;
                }
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            Marshal.FreeHGlobal(sources);
            return IntPtr.Zero;
        }

        internal static KespReading SourcesRead(IntPtr sources)
        {
            var reading = new NativeReading();
            try
            {
                kesp_sources_read(sources, ref reading, new UIntPtr(ReadingSize));
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
                return KespReading.NotLoaded;
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
                return KespReading.NotLoaded;
            }
            return FromNative(reading);
        }

        internal static void SourcesClose(IntPtr sources)
        {
            try
            {
                kesp_sources_close(sources);
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            Marshal.FreeHGlobal(sources);
        }

        // A new native trace state, with whether the platform has counters;
        // IntPtr.Zero without the library.
        internal static IntPtr TraceOpen(out bool supported)
        {
            supported = false;
            if (!Loaded())
            {
                return IntPtr.Zero;
            }
            IntPtr trace = Marshal.AllocHGlobal(KespLayout.TraceSize);
            try
            {
                supported = kesp_trace_init(trace, new UIntPtr(KespLayout.TraceSize)) == 1;
                return trace;
            }
            catch (EntryPointNotFoundException)
            {
                // An older library: no trace.
            }
            Marshal.FreeHGlobal(trace);
            return IntPtr.Zero;
        }

        // On a state TraceOpen made: the library has the trace's calls.
        internal static int TraceReading(IntPtr trace, KespReading reading, KespTrend trend)
        {
            NativeReading native = ToNative(reading);
            return kesp_trace_reading(trace, ref native, trend == null ? null : trend.NativeState);
        }

        internal static void TraceClose(IntPtr trace)
        {
            kesp_trace_close(trace);
            Marshal.FreeHGlobal(trace);
        }

        // The trend's calls return KespTrendStatus.NotLoaded without the library.
        internal static int TrendInit(long[] trend)
        {
            return TrendCall(trend, 0, 0, 0, true);
        }

        internal static int TrendAdd(long[] trend, int temperature, int limit, long timeNanos)
        {
            return TrendCall(trend, temperature, limit, timeNanos, false);
        }

        // A reading with its source: one of another source than the previous
        // sample's starts the trend afresh (kesp_trend_add_reading()).
        internal static int TrendAddReading(long[] trend, KespReading reading)
        {
            if (!Loaded())
            {
                return (int)KespTrendStatus.NotLoaded;
            }
            NativeReading native = ToNative(reading);
            try
            {
                return kesp_trend_add_reading(trend, ref native);
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            return (int)KespTrendStatus.NotLoaded;
        }

        private static NativeReading ToNative(KespReading reading)
        {
            return new NativeReading
            {
                Size = ReadingSize,
                Status = (int)reading.Status,
                Temperature = reading.Temperature,
                Limit = reading.Limit,
                Headroom = reading.Headroom,
                Score = reading.Score,
                TimeNanos = reading.TimeNanos,
                Source = (int)reading.Source,
                PlatformStatus = KespLayout.PlatformStatusNone,
                PlatformHeadroom = double.NaN,
            };
        }

        private static int TrendCall(long[] trend, int temperature, int limit, long timeNanos, bool init)
        {
            if (!Loaded())
            {
                return (int)KespTrendStatus.NotLoaded;
            }
            try
            {
                return init ? kesp_trend_init(trend, new UIntPtr(TrendSize))
                            : kesp_trend_add(trend, temperature, limit, timeNanos);
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            return (int)KespTrendStatus.NotLoaded;
        }

        // The watcher's calls return KespWatchEvent.NotLoaded without the
        // library. Only the reading's status, score, time and source are read.
        internal static int WatchInit(long[] watch, long riseDwellNanos)
        {
            return WatchCall(watch, riseDwellNanos, default(KespReading), true);
        }

        internal static int WatchAdd(long[] watch, KespReading reading)
        {
            return WatchCall(watch, 0, reading, false);
        }

        private static int WatchCall(long[] watch, long riseDwellNanos, KespReading reading, bool init)
        {
            if (!Loaded())
            {
                return (int)KespWatchEvent.NotLoaded;
            }
            // The source too: a reading of another source than the last is a
            // change of status.
            NativeReading native = ToNative(reading);
            try
            {
                return init ? kesp_watch_init(watch, new UIntPtr(WatchSize), riseDwellNanos)
                            : kesp_watch_add(watch, ref native);
            }
            catch (DllNotFoundException error)
            {
                Failed(error);
            }
            catch (EntryPointNotFoundException error)
            {
                Failed(error);
            }
            return (int)KespWatchEvent.NotLoaded;
        }
    }
}
#endif
