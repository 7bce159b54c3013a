// SPDX-License-Identifier: Apache-2.0
using Dev.KespApi;

namespace Dev.KespApi.Samples
{
    // Chooses a target frame rate from the thermal headroom, on the samples'
    // one policy (FrameRateGovernorPolicy, generated from the repository's
    // bindings/governor_policy.h, the one the docs' governors state): a lower
    // rate at once when the score falls to the lowest band or the trend puts
    // the limit near; a higher one a step at a time, each only a while after
    // the last change ("drop at once, rise slowly"), so that the game does
    // not swing between two rates. Plain C#: FrameRateGovernorBehaviour
    // feeds it a few times a second.
    //
    // Its waits and its trend run on one clock: the readings' own time on a
    // device, and in the Editor the replay's (KespReplay.Clock), the
    // recording's own time, so that at any replay speed it acts at the
    // times of the recording that it would act at on the device.
    public sealed class FrameRateGovernor
    {
        private const long RiseDwellNanos = FrameRateGovernorPolicy.RiseDwellSeconds * 1000000000L;
        private readonly KespTrend trend = Kesp.Trend();
        private readonly IKespClock clock;
        private int level = FrameRateGovernorPolicy.Rates.Length - 1;
        private long changedAt;

        // On `clock`, or the readings' own time when it is null.
        public FrameRateGovernor(IKespClock clock = null)
        {
            this.clock = clock;
        }

        public int TargetFrameRate => FrameRateGovernorPolicy.Rates[level];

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
            double? secondsLeft = trend.SecondsLeftOrNull;
            int wanted = reading.Score <= FrameRateGovernorPolicy.LowestScore ? 0
                         : secondsLeft < FrameRateGovernorPolicy.NearLeadSeconds ? 1
                         : secondsLeft < FrameRateGovernorPolicy.FarLeadSeconds ? 2
                         : FrameRateGovernorPolicy.Rates.Length - 1;
            if (wanted < level)
            {
                level = wanted;  // drop at once
                changedAt = now;
            }
            else if (wanted > level && now - changedAt >= RiseDwellNanos)
            {
                level++;  // one step up at a time
                changedAt = now;
            }
            return TargetFrameRate;
        }
    }
}
