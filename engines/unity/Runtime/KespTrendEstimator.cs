namespace Dev.Kesp
{
    // Placeholder until the port of the library's estimator lands.
    internal sealed class KespTrendEstimator
    {
        internal double Rate { get; private set; }
        internal double SecondsLeft { get; private set; } = double.PositiveInfinity;

        internal KespTrendStatus Add(int temperature, int limit, long timeNanos)
        {
            return KespTrendStatus.TooFew;
        }
    }
}
