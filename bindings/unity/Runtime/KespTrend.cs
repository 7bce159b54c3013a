// SPDX-License-Identifier: Apache-2.0
using System;

namespace Dev.KespApi
{
    // KespTrendStatus, the library's, is generated from kesp_read.h
    // (KespReadApi.cs, in the packed package).

    // Where the temperature is going: its rate of change and, while it rises,
    // the seconds left until the limit in force. The caller owns it and feeds
    // it every reading it takes (from about 1 Hz up; irregular is fine), from
    // one thread at a time. Adding allocates nothing.
    //
    // On an Android player the library computes it; in the Editor and on
    // desktop players a port of the library's estimator does, which gives
    // the same results (checked against the library's own test vectors).
    public sealed class KespTrend
    {
#if UNITY_ANDROID && !UNITY_EDITOR
        private readonly long[] state = new long[KespNative.TrendSize / 8];

        // The native trend, for KespTrace to read its seconds left from.
        internal long[] NativeState => state;
#else
        private readonly KespTrendEstimator estimator = new KespTrendEstimator();
        // The source of the latest reading taken, None before one named it.
        private KespSource lastSource = KespSource.None;
#endif

        public KespTrend()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            Status = KespNative.TrendStatus(KespNative.TrendInit(state));
            Results();
#else
            Status = KespTrendStatus.TooFew;
            SecondsLeft = double.PositiveInfinity;
#endif
        }

        // Forgets every sample, as a new trend: the status becomes TooFew
        // (NotLoaded without the library).
        public void Reset()
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            if (Status != KespTrendStatus.NotLoaded)
            {
                Status = KespNative.TrendStatus(KespNative.TrendInit(state));
                Results();
            }
#else
            estimator.Reset();
            lastSource = KespSource.None;
            Status = KespTrendStatus.TooFew;
            Rate = 0;
            SecondsLeft = double.PositiveInfinity;
#endif
        }

        // The status after the last sample.
        public KespTrendStatus Status { get; private set; }

        // The temperature's rate of change in the driver's unit per second,
        // for Rising, Flat, Falling, Noisy and Levelling (rising, but
        // levelling off below the limit); else 0.
        public double Rate { get; private set; }

        // For Rising, the estimated seconds until the temperature reaches
        // the latest sample's limit: the headroom over the rate, or where
        // the readings bend towards a plateau past the limit, the time the
        // curve takes to reach it. +infinity for every other status.
        public double SecondsLeft { get; private set; }

        // The seconds left while rising, else null.
        public double? SecondsLeftOrNull => Status == KespTrendStatus.Rising ? SecondsLeft : (double?)null;

        // Takes a reading; one whose status is not Reading is not taken
        // (NoReading).
        // A reading of another source than the previous sample's is on
        // another scale: the trend starts afresh from it, as the library's.
        public KespTrendStatus Add(KespReading reading)
        {
            if (!reading.IsReading)
            {
                return Add(-1, -1, reading.TimeNanos);
            }
#if UNITY_ANDROID && !UNITY_EDITOR
            if (Status == KespTrendStatus.NotLoaded)
            {
                return Status;
            }
            Status = KespNative.TrendStatus(KespNative.TrendAddReading(state, reading));
            Results();
            return Status;
#else
            if (reading.Source != KespSource.None && lastSource != KespSource.None && reading.Source != lastSource)
            {
                estimator.Reset();
            }
            KespTrendStatus added = Add(reading.Temperature, reading.Limit, reading.TimeNanos);
            if (added != KespTrendStatus.Invalid && added != KespTrendStatus.NoReading)
            {
                lastSource = reading.Source;
            }
            return added;
#endif
        }

        // Add(KespReading) for a reading the caller keeps.
        public KespTrendStatus Add(MutableKespReading reading)
        {
            if (reading == null)
            {
                throw new ArgumentNullException(nameof(reading));
            }
            return Add(reading.ToReading());
        }

        // Takes one sample: the temperature and the limit in force in the
        // driver's unit, at a time in nanoseconds after the previous
        // sample's. A negative temperature or limit is no reading.
        public KespTrendStatus Add(int temperature, int limit, long timeNanos)
        {
#if UNITY_ANDROID && !UNITY_EDITOR
            if (Status == KespTrendStatus.NotLoaded)
            {
                return Status;
            }
            Status = KespNative.TrendStatus(KespNative.TrendAdd(state, temperature, limit, timeNanos));
            Results();
#else
            Status = estimator.Add(temperature, limit, timeNanos);
            if (Status != KespTrendStatus.Invalid)
            {
                Rate = estimator.Rate;
                SecondsLeft = estimator.SecondsLeft;
            }
#endif
            return Status;
        }

        public override string ToString()
        {
            return Status + " rate=" + Rate + " secondsLeft=" + SecondsLeft;
        }

#if UNITY_ANDROID && !UNITY_EDITOR
        // The result fields at their offsets in struct kesp_trend: rate at
        // 8, seconds_left at 16 (every Android ABI is little-endian). A
        // status of a later library than this package reads as Noisy, and
        // Noisy has no seconds left.
        private void Results()
        {
            if (Status == KespTrendStatus.NotLoaded)
            {
                Rate = 0;
                SecondsLeft = double.PositiveInfinity;
                return;
            }
            Rate = BitConverter.Int64BitsToDouble(state[1]);
            SecondsLeft = Status == KespTrendStatus.Noisy ? double.PositiveInfinity
                                                          : BitConverter.Int64BitsToDouble(state[2]);
        }
#endif
    }
}
