// SPDX-License-Identifier: Apache-2.0
using Dev.Kesp;

namespace Dev.Kesp.Samples
{
    // Chooses a target frame rate from the thermal headroom: a lower rate
    // at once when the score drops, or when the trend has put the limit
    // close for a few seconds running (a sensor that moves in steps makes
    // the shortest fits jump for a moment); a higher one only after the
    // lower has held for a while ("drop at once, rise slowly"), so that the
    // game does not swing between the two. Plain C#:
    // FrameRateGovernorBehaviour feeds it a few times a second.
    //
    // Its waits and its trend run on one clock: the readings' own time on a
    // device, and in the Editor the replay's (KespReplay.Clock), the
    // recording's own time, so that at any replay speed it acts at the
    // times of the recording that it would act at on the device.
    public sealed class FrameRateGovernor
    {
        private readonly int[] rates;
        private readonly double riseAfterNanos;
        private readonly double leadSeconds;
        private readonly double confirmNanos;
        private readonly KespTrend trend = Kesp.Trend();
        private readonly IKespClock clock;
        private int level;
        private long calmSince = -1;
        private long closeSince = -1;
        private int closeLevel;

        // `rates`, highest first; a rise waits `riseAfterSeconds`; the limit
        // counts as close when the trend has put it less than `leadSeconds`
        // away for `confirmSeconds`; all on `clock`, or the readings' own
        // time when it is null.
        public FrameRateGovernor(int[] rates = null, double riseAfterSeconds = 10, double leadSeconds = 90,
                                 double confirmSeconds = 5, IKespClock clock = null)
        {
            this.rates = rates ?? new[] { 60, 45, 30 };
            this.clock = clock;
            riseAfterNanos = riseAfterSeconds * 1e9;
            this.leadSeconds = leadSeconds;
            confirmNanos = confirmSeconds * 1e9;
        }

        public int TargetFrameRate => rates[level];

        // The trend the governor keeps, for a display.
        public KespTrend Trend => trend;

        // Takes a reading and returns the frame rate to aim at. A sample
        // without a reading keeps the rate as it is.
        public int Update(KespReading reading)
        {
            long now = clock != null ? clock.NowNanos : reading.TimeNanos;
            if (!reading.IsReading)
            {
                trend.Add(-1, -1, now);
                return TargetFrameRate;
            }
            trend.Add(reading.Temperature, reading.Limit, now);
            int wanted = LevelFor(reading.Score, Close(trend.SecondsLeftOrNull, now));
            if (wanted >= level)
            {
                level = wanted;  // drop at once
                calmSince = -1;
            }
            else if (calmSince < 0)
            {
                calmSince = now;
            }
            else if (now - calmSince >= riseAfterNanos)
            {
                level--;  // one step up at a time
                calmSince = now;
            }
            return TargetFrameRate;
        }

        // How close the limit is (0: not in sight, 1: within the lead, 2:
        // within a third of it), once it has been so for confirmSeconds.
        private int Close(double? secondsLeft, long now)
        {
            int level = secondsLeft == null || secondsLeft > leadSeconds ? 0
                        : secondsLeft > leadSeconds / 3 ? 1 : 2;
            if (level != closeLevel)
            {
                closeLevel = level;
                closeSince = now;
            }
            return now - closeSince >= confirmNanos ? closeLevel : 0;
        }

        // 0 for the highest rate: plenty of headroom and no limit in sight.
        private int LevelFor(int score, int close)
        {
            int last = rates.Length - 1;
            int byScore = score >= 6 ? 0 : score >= 3 ? 1 : 2;
            int wanted = byScore > close ? byScore : close;
            return wanted > last ? last : wanted;
        }
    }
}
