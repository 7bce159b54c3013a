#if UNITY_ANDROID && !UNITY_EDITOR
using System;
using System.Runtime.InteropServices;

namespace Dev.Kesp
{
    // The two libraries of an Android player, for the ABIs the package
    // ships. A library that cannot be loaded, or an older one without a
    // function, is remembered as not loaded after the first call that finds
    // it so, and every call then answers that at once; nothing throws.
    internal static class KespNative
    {
        private const int ReadingSize = KespLayout.ReadingSize;
        internal const int TrendSize = KespLayout.TrendSize;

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

        private static volatile Exception scoreError;
        private static volatile Exception readError;
        private static volatile Exception trendError;

        // Why a library or one of its functions could not be used, or null
        // while all could.
        internal static Exception LoadError => scoreError ?? readError ?? trendError;

        // The library's values as this version's enums. A reading's status
        // this version does not know (a later library's) reads as an
        // unreadable entry; a trend's, as kesp_read.h says every binding
        // reads one, as Noisy (KespTrend then gives no seconds left).
        internal static KespStatus Status(int code)
        {
            return code >= 0 && code <= (int)KespStatus.NotLoaded ? (KespStatus)code : KespStatus.Unreadable;
        }

        internal static KespEntry Entry(int code)
        {
            return code >= 0 && code <= (int)KespEntry.Limit ? (KespEntry)code : KespEntry.None;
        }

        internal static KespTrendStatus TrendStatus(int code)
        {
            return code >= 0 && code <= KespLayout.HighestTrendStatus ? (KespTrendStatus)code
                                                                      : KespTrendStatus.Noisy;
        }

        internal static int Score()
        {
            if (scoreError != null)
            {
                return 0;
            }
            try
            {
                return kesp_score();
            }
            catch (DllNotFoundException error)
            {
                scoreError = error;
            }
            catch (EntryPointNotFoundException error)
            {
                scoreError = error;
            }
            return 0;
        }

        internal static KespReading Read()
        {
            if (readError != null)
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
                readError = error;
                return KespReading.NotLoaded;
            }
            catch (EntryPointNotFoundException error)
            {
                readError = error;
                return KespReading.NotLoaded;
            }
            return new KespReading(Status(reading.Status), Entry(reading.Entry), reading.Error,
                                   reading.Temperature, reading.Limit, reading.Headroom, reading.Score,
                                   reading.TimeNanos);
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

        private static int TrendCall(long[] trend, int temperature, int limit, long timeNanos, bool init)
        {
            if (trendError != null)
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
                trendError = error;
            }
            catch (EntryPointNotFoundException error)
            {
                trendError = error;
            }
            return (int)KespTrendStatus.NotLoaded;
        }
    }
}
#endif
