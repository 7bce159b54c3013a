namespace Dev.Kesp
{
    // A port of the library's trend estimator, for where the library is
    // not (the Editor, desktop players). It computes with the same
    // operations on doubles in the same order, so it gives the same digits;
    // the package's tests check it against the library's own test vectors.
    //
    // A bank of exponentially weighted least-squares fits of the temperature
    // against time, with time constants doubling from 0.5 s to 64 s, each
    // six running sums with the time measured from the latest sample and the
    // temperature from the first. After each sample the shortest fit whose
    // slope is precise enough decides; the seconds left are the headroom
    // between the latest limit and that fit's temperature at the latest
    // sample, divided by its slope. Without a precise fit the longest says
    // whether the slope is known to be flat, else the readings are noisy.
    internal sealed class KespTrendEstimator
    {
        private const double FirstTimeConstant = 0.5;
        private const double Precision = 12.0;
        private const double FlatRate = 10.0;
        private const double FlatConfidence = 2.0;
        private const double MinSpanSeconds = 1.0;
        private const uint MinSamples = 5;
        private const double MinWeight = 4.0;
        private const double NsPerSecond = 1e9;
        private const int Fits = 8;

        private struct Fit
        {
            public double Weight;    // sum of w
            public double Time;      // sum of w t
            public double TimeSq;    // sum of w t^2
            public double Temp;      // sum of w y
            public double TimeTemp;  // sum of w t y
            public double TempSq;    // sum of w y^2
        }

        private struct Line
        {
            public double Slope;
            public double AtNow;
            public double Spread;
            public double Variance;
        }

        private readonly Fit[] fits = new Fit[Fits];
        private uint samples;
        private long firstNs;
        private long lastNs;
        private double reference;

        internal double Rate { get; private set; }
        internal double SecondsLeft { get; private set; } = double.PositiveInfinity;

        // Forgets every sample, as a new estimator.
        internal void Reset()
        {
            System.Array.Clear(fits, 0, fits.Length);
            samples = 0;
            firstNs = 0;
            lastNs = 0;
            reference = 0;
            Rate = 0;
            SecondsLeft = double.PositiveInfinity;
        }

        internal KespTrendStatus Add(int temperature, int limit, long timeNanos)
        {
            if (temperature < 0 || limit < 0)
            {
                return Result(KespTrendStatus.NoReading, 0.0, double.PositiveInfinity);
            }
            if (samples == 0)
            {
                firstNs = timeNanos;
                reference = temperature;
            }
            else
            {
                if (timeNanos <= lastNs)
                {
                    return KespTrendStatus.Invalid;  // nothing taken, the results kept
                }
                double dt = (double)(timeNanos - lastNs) / NsPerSecond;
                double timeConstant = FirstTimeConstant;
                for (int i = 0; i < Fits; i++)
                {
                    Advance(ref fits[i], dt, timeConstant);
                    timeConstant *= 2.0;
                }
            }
            double y = (double)temperature - reference;
            for (int i = 0; i < Fits; i++)
            {
                fits[i].Weight += 1.0;
                fits[i].Temp += y;
                fits[i].TempSq += y * y;
            }
            lastNs = timeNanos;
            if (samples < uint.MaxValue)
            {
                samples++;
            }
            return Estimate(limit);
        }

        private KespTrendStatus Result(KespTrendStatus status, double rate, double secondsLeft)
        {
            Rate = rate;
            SecondsLeft = secondsLeft;
            return status;
        }

        private static double Fade(double x)
        {
            return 1.0 / (1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6.0))));
        }

        private static void Advance(ref Fit fit, double dt, double timeConstant)
        {
            double f = Fade(dt / timeConstant);
            fit.TimeSq = f * (fit.TimeSq - 2.0 * dt * fit.Time + dt * dt * fit.Weight);
            fit.Time = f * (fit.Time - dt * fit.Weight);
            fit.TimeTemp = f * (fit.TimeTemp - dt * fit.Temp);
            fit.Weight = f * fit.Weight;
            fit.Temp = f * fit.Temp;
            fit.TempSq = f * fit.TempSq;
        }

        private static bool LineOf(Fit fit, out Line line)
        {
            line = new Line();
            if (fit.Weight < MinWeight)
            {
                return false;
            }
            double meanTime = fit.Time / fit.Weight;
            double meanTemp = fit.Temp / fit.Weight;
            double spread = fit.TimeSq - fit.Time * meanTime;
            if (!(spread > 0.0))
            {
                return false;
            }
            double covariance = fit.TimeTemp - fit.Time * meanTemp;
            double slope = covariance / spread;
            double residual = fit.TempSq - fit.Temp * meanTemp - slope * covariance;
            line.Slope = slope;
            line.AtNow = meanTemp - slope * meanTime;
            line.Spread = spread;
            line.Variance = residual > 0.0 ? residual / (fit.Weight - 2.0) : 0.0;
            return true;
        }

        private static bool SlopeBeyond(double slope, double k, Line line)
        {
            return slope * slope * line.Spread >= k * k * line.Variance;
        }

        private KespTrendStatus Estimate(int limit)
        {
            if (samples < MinSamples || (double)(lastNs - firstNs) < MinSpanSeconds * NsPerSecond)
            {
                return Result(KespTrendStatus.TooFew, 0.0, double.PositiveInfinity);
            }
            var longest = new Line();
            bool any = false;
            for (int i = 0; i < Fits; i++)
            {
                Line line;
                if (!LineOf(fits[i], out line))
                {
                    continue;
                }
                any = true;
                longest = line;
                if (!SlopeBeyond(line.Slope, Precision, line))
                {
                    continue;
                }
                if (line.Slope < FlatRate && line.Slope > -FlatRate)
                {
                    return Result(KespTrendStatus.Flat, line.Slope, double.PositiveInfinity);
                }
                if (line.Slope < 0.0)
                {
                    return Result(KespTrendStatus.Falling, line.Slope, double.PositiveInfinity);
                }
                double headroom = (double)limit - (reference + line.AtNow);
                double seconds = headroom > 0.0 ? headroom / line.Slope : 0.0;
                return Result(KespTrendStatus.Rising, line.Slope, seconds);
            }
            if (!any)
            {
                return Result(KespTrendStatus.TooFew, 0.0, double.PositiveInfinity);
            }
            double margin = FlatRate - (longest.Slope < 0.0 ? -longest.Slope : longest.Slope);
            if (margin > 0.0 && SlopeBeyond(margin, FlatConfidence, longest))
            {
                return Result(KespTrendStatus.Flat, longest.Slope, double.PositiveInfinity);
            }
            return Result(KespTrendStatus.Noisy, longest.Slope, double.PositiveInfinity);
        }
    }
}
