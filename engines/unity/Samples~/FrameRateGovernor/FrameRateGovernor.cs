using Dev.Kesp;

namespace Dev.Kesp.Samples
{
    // Chooses a target frame rate from the thermal headroom: a lower rate
    // at once when the score drops or the limit comes close, a higher one
    // only after the lower has held for a while ("drop at once, rise
    // slowly"), so that the game does not swing between the two. Plain C#:
    // FrameRateGovernorBehaviour feeds it each frame.
    public sealed class FrameRateGovernor
    {
        private readonly int[] rates;
        private readonly double riseAfterNanos;
        private readonly double leadSeconds;
        private readonly KespTrend trend = Kesp.Trend();
        private int level;
        private long calmSince = -1;

        // `rates`, highest first; a rise waits `riseAfterSeconds`; the limit
        // counts as close when the trend puts it less than `leadSeconds` away.
        public FrameRateGovernor(int[] rates = null, double riseAfterSeconds = 10, double leadSeconds = 90)
        {
            this.rates = rates ?? new[] { 60, 45, 30 };
            riseAfterNanos = riseAfterSeconds * 1e9;
            this.leadSeconds = leadSeconds;
        }

        public int TargetFrameRate => rates[level];

        // The trend the governor keeps, for a display.
        public KespTrend Trend => trend;

        // Takes a reading and returns the frame rate to aim at. A sample
        // without a reading keeps the rate as it is.
        public int Update(KespReading reading)
        {
            trend.Add(reading);
            if (!reading.IsReading)
            {
                return TargetFrameRate;
            }
            int wanted = LevelFor(reading.Score, trend.SecondsLeftOrNull);
            if (wanted >= level)
            {
                level = wanted;  // drop at once
                calmSince = -1;
            }
            else if (calmSince < 0)
            {
                calmSince = reading.TimeNanos;
            }
            else if (reading.TimeNanos - calmSince >= riseAfterNanos)
            {
                level--;  // one step up at a time
                calmSince = reading.TimeNanos;
            }
            return TargetFrameRate;
        }

        // 0 for the highest rate: plenty of headroom and no limit in sight.
        private int LevelFor(int score, double? secondsLeft)
        {
            int last = rates.Length - 1;
            int byScore = score >= 6 ? 0 : score >= 3 ? 1 : 2;
            int bySeconds = secondsLeft == null || secondsLeft > leadSeconds ? 0
                            : secondsLeft > leadSeconds / 3 ? 1 : 2;
            int wanted = byScore > bySeconds ? byScore : bySeconds;
            return wanted > last ? last : wanted;
        }
    }
}
