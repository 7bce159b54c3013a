// SPDX-License-Identifier: Apache-2.0
// A port of lib/core/trend.cpp, held to tests/unit/trend/trend_vectors.csv.
namespace Dev.KespApi
{
    // A port of the library's trend estimator, for where the library is
    // not (the Editor, desktop players). It computes with the same
    // operations on doubles in the same order, so it gives the same digits;
    // the package's tests check it against the library's own test vectors.
    //
    // Ten exponentially weighted least-squares lines of the temperature
    // against time (time constants doubling from 0.5 s to 256 s), of which
    // the longest that agrees with every shorter one decides; a first-order
    // thermal model, dy/dt = a + beta y fitted in its integral form over the
    // last minute and a half, that gives the crossing time of a curve levelling off
    // past the limit, or Levelling for one levelling off below it; a
    // repeated reading held, not taken, until the driver's usual refresh has
    // passed; no estimate while the latest reading is off the line; the
    // model's time constant kept for the course after a change of load; 0 s
    // left only while the reading is at the limit; steps down on a slow
    // driver are Falling; a stuck reading not taken; the precision asked
    // for scaled to the samples, and lower once the noise is known; turns of
    // course counted, the model begun afresh at each, and a periodic load
    // told by a fit of minutes. The library's lib/core/trend.cpp says why
    // each step is so.
    internal sealed class KespTrendEstimator
    {
        private const double FirstTimeConstant = 0.5;
        private const double Agreement = 2.5;
        private const double AgreeingWeight = 4.0;
        private const double Precision = 10.0;
        private const double PreciseSamples = 16.0;
        private const double LeastPrecision = 6.0;
        private const double SettledPrecision = 3.0;
        private const uint SettledSamples = 40;
        private const double SettledSmallSample = 3.0;
        private const double SettledPreciseSamples = 24.0;
        private const double SmallSample = 6.0;
        private const double PreciseWeight = 4.0;
        private const double FlatRate = 10.0;
        private const double FlatConfidence = 2.0;
        private const ulong MinSpanNs = 1000000000;
        private const uint MinSamples = 5;
        private const double MinWeight = 4.0;
        private const double ModelMemory = 90.0;
        private const double ModelWeight = 8.0;
        private const double Curvature = 5.0;
        private const double PlateauConfidence = 2.0;
        private const double ModelAgreement = 5.0;
        private const double ModelLag = 0.5;
        private const double LearnedShare = 0.2;
        private const double CoursesMemory = 31.5;
        private const double SumBound = 1e60;
        private const double HoldRefreshes = 1.5;
        private const double RefreshShare = 0.0625;
        private const double LongestRefresh = 60.0;
        private const double StepShare = 0.25;
        private const double HeldSteps = 1.5;
        private const double StuckRefreshes = 8.0;
        private const double LatestAgreement = 4.0;
        private const double ChangeShare = 0.125;
        private const int FallingSteps = 2;
        private const double SteppedRefresh = 1.5;
        private const ulong RestartNs = 3600UL * 1000000000UL;
        private const double SlopeBound = 1e30;
        private const double NsPerSecond = 1e9;
        private const int Fits = 10;
        private const int SwingFit = 2;
        private const double SwingChanges = 4.0;
        private const double CourseMemory = 60.0;
        private const double PeriodicCourses = 3.0;
        private const int PeriodicFit = 5;
        private const double PeriodicPrecision = 3.0;

        private struct Fit
        {
            public double Weight;    // sum of w
            public double Time;      // sum of w t
            public double TimeSq;    // sum of w t^2
            public double Temp;      // sum of w y
            public double TimeTemp;  // sum of w t y
            public double TempSq;    // sum of w y^2
        }

        private struct ModelSums
        {
            public double Weight;
            public double Time;
            public double Heat;
            public double TimeSq;
            public double TimeHeat;
            public double HeatSq;
            public double Temp;
            public double TimeTemp;
            public double HeatTemp;
            public double TempSq;
        }

        private struct Line
        {
            public double Slope;
            public double AtNow;
            public double SlopeSq;
            public double AtNowSq;
            public double Weight;
            public double TimeConstant;
        }

        private struct Model
        {
            public double A;
            public double Beta;
            public double AtNow;
            public double Scale;
            public double TimeSq;
            public double TimeHeat;
            public double HeatSq;
        }

        private readonly Fit[] fits = new Fit[Fits];
        private readonly Line[] kept = new Line[Fits];
        private ModelSums model;
        private ModelSums sinceSwing;
        private uint samples;
        private long firstNs;
        private long lastNs;
        private long seenNs;
        private long changedNs;
        private int reading;
        private uint changes;
        private long runNs;
        private int runFrom;
        private int run;
        private double reference;
        private double lastY;
        private double refresh;
        private double step;
        private double changeSq;
        private double learnedB;
        private double swingFrom;
        private double courses;
        private double swingB;
        private double swingCross;
        private double swingSpread;
        private double phaseCross;
        private double phaseSpread;
        private int swing;
        private int turned;

        internal double Rate { get; private set; }
        internal double SecondsLeft { get; private set; } = double.PositiveInfinity;

        // Forgets every sample, as a new estimator.
        internal void Reset()
        {
            Begin();
            Rate = 0;
            SecondsLeft = double.PositiveInfinity;
        }

        private void Begin()
        {
            System.Array.Clear(fits, 0, fits.Length);
            model = new ModelSums();
            sinceSwing = new ModelSums();
            samples = 0;
            firstNs = 0;
            lastNs = 0;
            seenNs = 0;
            changedNs = 0;
            reading = 0;
            changes = 0;
            runNs = 0;
            runFrom = 0;
            run = 0;
            reference = 0;
            lastY = 0;
            refresh = 0;
            step = 0;
            changeSq = 0;
            learnedB = 0;
            swingFrom = 0;
            courses = 0;
            swingB = 0;
            swingCross = 0;
            swingSpread = 0;
            phaseCross = 0;
            phaseSpread = 0;
            swing = 0;
            turned = 0;
        }

        internal KespTrendStatus Add(int temperature, int limit, long timeNanos)
        {
            if (temperature < 0 || limit < 0)
            {
                return Result(KespTrendStatus.NoReading, 0.0, double.PositiveInfinity);
            }
            if (samples != 0)
            {
                if (timeNanos <= seenNs)
                {
                    return KespTrendStatus.Invalid;  // nothing taken, the results kept
                }
                if (unchecked((ulong)timeNanos - (ulong)seenNs) > RestartNs)
                {
                    Begin();
                }
            }
            bool taken = true;
            if (samples == 0)
            {
                reference = temperature;
                firstNs = timeNanos;
                changedNs = timeNanos;
                runNs = timeNanos;
                runFrom = temperature;
            }
            else if (temperature != reading)
            {
                double interval = SecondsBetween(timeNanos, changedNs);
                double counted = interval < LongestRefresh ? interval : LongestRefresh;
                double jump = (double)temperature - (double)reading;
                double size = jump < 0.0 ? -jump : jump;
                if (changes == 0)
                {
                    refresh = counted;
                    step = size;
                }
                else
                {
                    refresh = counted < refresh ? counted : refresh + (counted - refresh) * RefreshShare;
                    step = step + (size - step) * StepShare;
                }
                if (changes < uint.MaxValue)
                {
                    changes++;
                }
                int direction = jump < 0.0 ? -1 : 1;
                if (run == 0 || (run < 0) != (direction < 0))
                {
                    run = direction;
                    runNs = changedNs;
                    runFrom = reading;
                }
                else if (run > int.MinValue + 1 && run < int.MaxValue - 1)
                {
                    run += direction;
                }
                changedNs = timeNanos;
            }
            else
            {
                taken = SecondsBetween(timeNanos, lastNs) > HoldRefreshes * refresh &&
                        (changes == 0 || SecondsBetween(timeNanos, changedNs) <= StuckRefreshes * refresh);
            }
            reading = temperature;
            seenNs = timeNanos;
            if (taken)
            {
                double y = (double)temperature - reference;
                if (samples != 0)
                {
                    double dt = SecondsBetween(timeNanos, lastNs);
                    double timeConstant = FirstTimeConstant;
                    for (int i = 0; i < Fits; i++)
                    {
                        Advance(ref fits[i], dt, timeConstant);
                        timeConstant *= 2.0;
                    }
                    Advance(ref model, dt, 0.5 * (lastY + y) * dt);
                    Advance(ref sinceSwing, dt, 0.5 * (lastY + y) * dt);
                    double f = Fade(dt / ModelMemory);
                    swingCross = f * swingCross;
                    swingSpread = f * swingSpread;
                    double g = Fade(dt / CoursesMemory);
                    phaseCross = g * phaseCross;
                    phaseSpread = g * phaseSpread;
                    courses = courses * Fade(dt / CourseMemory);
                    double change = y - lastY;
                    changeSq = samples == 1 ? change * change
                                            : changeSq + (change * change - changeSq) * ChangeShare;
                }
                for (int i = 0; i < Fits; i++)
                {
                    fits[i].Weight += 1.0;
                    fits[i].Temp += y;
                    fits[i].TempSq += y * y;
                }
                model.Weight += 1.0;
                model.Temp += y;
                model.TempSq += y * y;
                sinceSwing.Weight += 1.0;
                sinceSwing.Temp += y;
                sinceSwing.TempSq += y * y;
                Turn(y);
                lastNs = timeNanos;
                lastY = y;
                if (samples < uint.MaxValue)
                {
                    samples++;
                }
            }
            return Estimate(limit, timeNanos);
        }

        // Follows the smoothed temperature's extreme since the course last
        // turned, and counts a turn once it has moved back from it.
        private void Turn(double sample)
        {
            double timeConstant = FirstTimeConstant;
            for (int i = 0; i < SwingFit; i++)
            {
                timeConstant *= 2.0;
            }
            Line line;
            if (!LineOf(fits[SwingFit], timeConstant, out line))
            {
                return;
            }
            double y = line.AtNow;
            if (swing == 0)
            {
                swing = 1;
                swingFrom = y;
                swingB = learnedB;
                SwingFrom(sample);
                return;
            }
            double back = swing > 0 ? swingFrom - y : y - swingFrom;
            if (back < 0.0)
            {
                swingFrom = y;
                swingB = learnedB;
                SwingFrom(sample);
            }
            else if (back * back > SwingChanges * SwingChanges * 0.5 * changeSq)
            {
                learnedB = swingB;
                swing = -swing;
                swingFrom = y;
                courses = courses + 1.0;
                phaseCross = phaseCross + swingCross;
                phaseSpread = phaseSpread + swingSpread;
                swingCross = 0.0;
                swingSpread = 0.0;
                model = sinceSwing;
                turned = 1;
            }
        }

        // The model's sums for the time constant as of a new extreme, and a
        // model of the samples from it on.
        private void SwingFrom(double sample)
        {
            CourseSums(model, out swingCross, out swingSpread);
            sinceSwing = new ModelSums();
            sinceSwing.Weight += 1.0;
            sinceSwing.Temp += sample;
            sinceSwing.TempSq += sample * sample;
        }

        // The model's sums for beta alone, its load and its start fitted out.
        private static void CourseSums(ModelSums m, out double cross, out double spread)
        {
            cross = 0.0;
            spread = 0.0;
            if (m.Weight < ModelWeight)
            {
                return;
            }
            double meanTime = m.Time / m.Weight;
            double meanHeat = m.Heat / m.Weight;
            double meanTemp = m.Temp / m.Weight;
            double tt = m.TimeSq - m.Time * meanTime;
            if (!(tt > 0.0))
            {
                return;
            }
            double th = m.TimeHeat - m.Time * meanHeat;
            double hh = m.HeatSq - m.Heat * meanHeat;
            double ty = m.TimeTemp - m.Time * meanTemp;
            double hy = m.HeatTemp - m.Heat * meanTemp;
            double sp = hh - th * th / tt;
            double cr = hy - ty * th / tt;
            if (sp > 0.0 && sp <= SumBound && cr >= -SumBound && cr <= SumBound)
            {
                cross = cr;
                spread = sp;
            }
        }

        // One fit of the samples since a turn and of the earlier courses,
        // the time constant shared, held towards the learned b0 (a ridge).
        private double RefinedB(double b0, double noise)
        {
            double cross;
            double spread;
            CourseSums(model, out cross, out spread);
            cross = cross + phaseCross;
            spread = spread + phaseSpread;
            double ridge = noise / (LearnedShare * LearnedShare * b0 * b0);
            double b = (ridge * b0 - cross) / (spread + ridge);
            return b > 0.0 && b < SlopeBound ? b : b0;
        }

        private void Learn(Model m)
        {
            if (-m.Beta < SlopeBound)
            {
                learnedB = -m.Beta;
            }
        }

        private KespTrendStatus Result(KespTrendStatus status, double rate, double secondsLeft)
        {
            Rate = rate;
            SecondsLeft = secondsLeft;
            return status;
        }

        private static double SecondsBetween(long later, long earlier)
        {
            const ulong exact = 1UL << 53;
            ulong ns = unchecked((ulong)later - (ulong)earlier);
            return (double)(ns < exact ? ns : exact) / NsPerSecond;
        }

        private static double Fade(double x)
        {
            return 1.0 / (1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6.0))));
        }

        private static double LogOnePlus(double x)
        {
            const double ln2 = 0.69314718055994530942;
            const double sqrt2 = 1.41421356237309504880;
            double z = x / (2.0 + x);
            double powersOfTwo = 0.0;
            double u = 1.0 + x;
            if (u > sqrt2)
            {
                while (u > sqrt2)
                {
                    u = u / 2.0;
                    powersOfTwo = powersOfTwo + 1.0;
                }
                z = (u - 1.0) / (u + 1.0);
            }
            double z2 = z * z;
            double series = 1.0 / 21.0;
            for (int k = 19; k >= 1; k -= 2)
            {
                series = 1.0 / k + z2 * series;
            }
            return powersOfTwo * ln2 + 2.0 * z * series;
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

        private static void Advance(ref ModelSums m, double dt, double dh)
        {
            double f = Fade(dt / ModelMemory);
            double w = m.Weight;
            double t = m.Time;
            double h = m.Heat;
            double y = m.Temp;
            m.TimeSq = f * (m.TimeSq - 2.0 * dt * t + dt * dt * w);
            m.TimeHeat = f * (m.TimeHeat - dt * h - dh * t + dt * dh * w);
            m.HeatSq = f * (m.HeatSq - 2.0 * dh * h + dh * dh * w);
            m.TimeTemp = f * (m.TimeTemp - dt * y);
            m.HeatTemp = f * (m.HeatTemp - dh * y);
            m.Time = f * (t - dt * w);
            m.Heat = f * (h - dh * w);
            m.Weight = f * w;
            m.Temp = f * y;
            m.TempSq = f * m.TempSq;
        }

        private static bool LineOf(Fit fit, double timeConstant, out Line line)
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
            double variance = residual > 0.0 ? residual / (fit.Weight - 2.0) : 0.0;
            line.Slope = slope;
            line.AtNow = meanTemp - slope * meanTime;
            line.SlopeSq = variance / spread;
            line.AtNowSq = variance * (1.0 / fit.Weight + meanTime * meanTime / spread);
            line.Weight = fit.Weight;
            line.TimeConstant = timeConstant;
            return true;
        }

        private static bool Near(double a, double b, double k, double errorSq)
        {
            double d = a - b;
            return d * d <= k * k * errorSq;
        }

        // The longest line that agrees with every shorter kept one; the kept
        // ones (weight of AgreeingWeight or more) in `kept`, their count in
        // keptCount.
        private bool Choose(out Line decides, out int keptCount)
        {
            decides = new Line();
            keptCount = 0;
            bool any = false;
            double timeConstant = FirstTimeConstant;
            for (int f = 0; f < Fits; f++)
            {
                Line line;
                bool usable = LineOf(fits[f], timeConstant, out line);
                timeConstant *= 2.0;
                if (!usable)
                {
                    continue;
                }
                for (int i = 0; i < keptCount; i++)
                {
                    if (!Near(line.Slope, kept[i].Slope, Agreement, kept[i].SlopeSq) ||
                        !Near(line.AtNow, kept[i].AtNow, Agreement, kept[i].AtNowSq))
                    {
                        return any;
                    }
                }
                if (line.Weight >= AgreeingWeight)
                {
                    kept[keptCount++] = line;
                }
                decides = line;
                any = true;
            }
            return any;
        }

        private static bool ModelOf(ModelSums m, out Model model)
        {
            model = new Model();
            if (m.Weight < ModelWeight)
            {
                return false;
            }
            double meanTime = m.Time / m.Weight;
            double meanHeat = m.Heat / m.Weight;
            double meanTemp = m.Temp / m.Weight;
            double tt = m.TimeSq - m.Time * meanTime;
            double th = m.TimeHeat - m.Time * meanHeat;
            double hh = m.HeatSq - m.Heat * meanHeat;
            double ty = m.TimeTemp - m.Time * meanTemp;
            double hy = m.HeatTemp - m.Heat * meanTemp;
            double yy = m.TempSq - m.Temp * meanTemp;
            double determinant = tt * hh - th * th;
            if (!(determinant > 0.0))
            {
                return false;
            }
            double a = (hh * ty - th * hy) / determinant;
            double beta = (tt * hy - th * ty) / determinant;
            double residual = yy - a * ty - beta * hy;
            double variance = residual > 0.0 ? residual / (m.Weight - 3.0) : 0.0;
            model.A = a;
            model.Beta = beta;
            model.AtNow = meanTemp - a * meanTime - beta * meanHeat;
            model.Scale = variance / determinant;
            model.TimeSq = tt;
            model.TimeHeat = th;
            model.HeatSq = hh;
            return true;
        }

        private static double RateAt(Model m, double y)
        {
            return m.A + m.Beta * y;
        }

        private static double RateAtSq(Model m, double y)
        {
            return m.Scale * (m.HeatSq + y * y * m.TimeSq - 2.0 * y * m.TimeHeat);
        }

        private bool ModelHolds(Model m, int keptCount)
        {
            double b = -m.Beta;
            if (!(b > 0.0) || !(b * b > Curvature * Curvature * m.Scale * m.TimeSq))
            {
                return false;
            }
            double rate = RateAt(m, m.AtNow);
            if (keptCount == 0 || b * kept[0].TimeConstant > ModelLag)
            {
                return false;
            }
            for (int i = 0; i < keptCount; i++)
            {
                double x = b * kept[i].TimeConstant;
                if (x > ModelLag)
                {
                    break;
                }
                double lag = 1.0 / ((1.0 - x) * (1.0 - x));
                if (!Near(kept[i].Slope, rate * lag, ModelAgreement, kept[i].SlopeSq) ||
                    !Near(kept[i].AtNow, m.AtNow + (rate / b) * x * x * lag, ModelAgreement, kept[i].AtNowSq))
                {
                    return false;
                }
            }
            return true;
        }

        private KespTrendStatus Estimate(int limit, long timeNanos)
        {
            if (samples < MinSamples || unchecked((ulong)lastNs - (ulong)firstNs) < MinSpanNs)
            {
                return Result(KespTrendStatus.TooFew, 0.0, double.PositiveInfinity);
            }
            Line line;
            int keptCount;
            if (!Choose(out line, out keptCount))
            {
                return Result(KespTrendStatus.TooFew, 0.0, double.PositiveInfinity);
            }
            if (courses >= PeriodicCourses)
            {
                double tc = FirstTimeConstant;
                for (int i = 0; i < PeriodicFit; i++)
                {
                    tc *= 2.0;
                }
                Line periodic;
                if (LineOf(fits[PeriodicFit], tc, out periodic) && periodic.Slope > FlatRate &&
                    periodic.Slope * periodic.Slope >= PeriodicPrecision * PeriodicPrecision * periodic.SlopeSq)
                {
                    double pElapsed = SecondsBetween(timeNanos, lastNs);
                    double pToLimit = (double)limit - reference;
                    double pHeld = (double)reading - reference;
                    double pNow = periodic.AtNow + periodic.Slope * pElapsed;
                    double pSeconds = (pToLimit - pNow) / periodic.Slope;
                    if (pSeconds > 0.0)
                    {
                        return Result(KespTrendStatus.Rising, periodic.Slope, pSeconds);
                    }
                    if (pHeld + step >= pToLimit)
                    {
                        return Result(KespTrendStatus.Rising, periodic.Slope, 0.0);
                    }
                    return Result(KespTrendStatus.Rising, periodic.Slope, (pToLimit - pHeld) / periodic.Slope);
                }
            }
            double slope = line.Slope;
            bool settled = samples >= SettledSamples;
            double allowance = 1.0 + (settled ? SettledSmallSample : SmallSample) / (line.Weight - 2.0);
            double scaled = Precision * line.Weight / (settled ? SettledPreciseSamples : PreciseSamples);
            double least = settled ? SettledPrecision : LeastPrecision;
            double needed = scaled < least ? least : (scaled > Precision ? Precision : scaled);
            bool precise = line.Weight >= PreciseWeight &&
                           slope * slope >= needed * needed * line.SlopeSq * allowance;
            if (!precise)
            {
                double margin = FlatRate - (slope < 0.0 ? -slope : slope);
                if (margin > 0.0 && margin * margin >= FlatConfidence * FlatConfidence * line.SlopeSq)
                {
                    return Result(KespTrendStatus.Flat, slope, double.PositiveInfinity);
                }
                return SteppedFall(slope, timeNanos);
            }
            if (slope < FlatRate && slope > -FlatRate)
            {
                return Result(KespTrendStatus.Flat, slope, double.PositiveInfinity);
            }
            if (slope < 0.0)
            {
                Model cooling;
                if (ModelOf(model, out cooling) && ModelHolds(cooling, keptCount))
                {
                    Learn(cooling);
                }
                return Result(KespTrendStatus.Falling, slope, double.PositiveInfinity);
            }
            double elapsed = SecondsBetween(timeNanos, lastNs);
            double toLimit = (double)limit - reference;
            double now = line.AtNow + slope * elapsed;
            double held = (double)reading - reference;
            if (changes > 0 && SecondsBetween(timeNanos, changedNs) > HoldRefreshes * refresh &&
                now - held > HeldSteps * step)
            {
                return SteppedFall(slope, timeNanos);
            }
            if (!Near(line.AtNow, lastY, LatestAgreement, 0.5 * changeSq + line.AtNowSq))
            {
                return SteppedFall(slope, timeNanos);
            }
            if (run < 0 && refresh >= SteppedRefresh)
            {
                return SteppedFall(slope, timeNanos);
            }
            double seconds = (toLimit - now) / slope;
            Model m;
            bool holds = ModelOf(model, out m) && ModelHolds(m, keptCount);
            if (holds)
            {
                Learn(m);
            }
            bool shared = learnedB > 0.0 && turned != 0 && model.Weight >= ModelWeight && phaseSpread > 0.0;
            if (shared || (!holds && learnedB > 0.0 && turned != 0 && model.Weight >= ModelWeight))
            {
                double meanTime = model.Time / model.Weight;
                double kb = RefinedB(learnedB, 0.5 * changeSq);
                double meanU = (model.Temp + kb * model.Heat) / model.Weight;
                double tt = model.TimeSq - model.Time * meanTime;
                double tu = (model.TimeTemp + kb * model.TimeHeat) - model.Time * meanU;
                double uu = (model.TempSq + 2.0 * kb * model.HeatTemp + kb * kb * model.HeatSq) -
                            (model.Temp + kb * model.Heat) * meanU;
                if (tt > 0.0)
                {
                    double a = tu / tt;
                    double residual = uu - a * tu;
                    double aSq = (residual > 0.0 ? residual / (model.Weight - 2.0) : 0.0) / tt;
                    double y0 = meanU - a * meanTime;
                    double ky = y0 + (a - kb * y0) * elapsed;
                    double kAtLimit = a - kb * toLimit;
                    bool kSure = kAtLimit * kAtLimit > PlateauConfidence * PlateauConfidence * aSq;
                    if (kSure && kAtLimit < 0.0)
                    {
                        return Result(KespTrendStatus.Levelling, slope, double.PositiveInfinity);
                    }
                    double kRatio = kb * (toLimit - ky) / kAtLimit;
                    if (kSure && kRatio > 0.0 && kRatio < 1e300)
                    {
                        seconds = LogOnePlus(kRatio) / kb;
                    }
                }
            }
            else if (!holds && learnedB > 0.0 && turned != 0 && line.TimeConstant * learnedB < ModelLag)
            {
                double lb = learnedB;
                double lx = lb * line.TimeConstant;
                double lag = (1.0 - lx) * (1.0 - lx);
                double y = line.AtNow - (slope / lb) * lx * lx / lag + slope * elapsed;
                double top = y + slope / lb;
                if (top <= toLimit)
                {
                    return Result(KespTrendStatus.Levelling, slope, double.PositiveInfinity);
                }
                double ratio = (toLimit - y) / (top - toLimit);
                if (ratio > 0.0 && ratio < 1e300)
                {
                    seconds = LogOnePlus(ratio) / lb;
                }
            }
            if (holds && !shared)
            {
                double atLimit = RateAt(m, toLimit);
                bool sure = atLimit * atLimit > PlateauConfidence * PlateauConfidence * RateAtSq(m, toLimit);
                if (sure && atLimit < 0.0)
                {
                    return Result(KespTrendStatus.Levelling, slope, double.PositiveInfinity);
                }
                if (sure && m.AtNow < toLimit)
                {
                    double b = -m.Beta;
                    double x = b * (toLimit - m.AtNow) / atLimit;
                    if (x > 0.0 && x < 1e300)
                    {
                        seconds = LogOnePlus(x) / b - elapsed;
                    }
                }
                else if (sure)
                {
                    seconds = 0.0;
                }
            }
            if (seconds > 0.0)
            {
                return Result(KespTrendStatus.Rising, slope, seconds);
            }
            if (held + step >= toLimit)
            {
                return Result(KespTrendStatus.Rising, slope, 0.0);
            }
            return Result(KespTrendStatus.Rising, slope, (toLimit - held) / slope);
        }

        // Falling if the reading's latest changes were steps down in a row,
        // at a rate past the flat band; else Noisy.
        private KespTrendStatus SteppedFall(double slope, long timeNanos)
        {
            if (run <= -FallingSteps && refresh >= SteppedRefresh)
            {
                double span = SecondsBetween(timeNanos, runNs);
                double rate = ((double)reading - (double)runFrom) / span;
                if (rate < -FlatRate)
                {
                    return Result(KespTrendStatus.Falling, rate, double.PositiveInfinity);
                }
            }
            return Result(KespTrendStatus.Noisy, slope, double.PositiveInfinity);
        }
    }
}
