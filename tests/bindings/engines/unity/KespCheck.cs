// SPDX-License-Identifier: Apache-2.0
// The Unity package's Runtime as a player or the Editor calls it, compiled
// by Mono's mcs with the same symbols and run under Mono. Each command
// prints one line a result; any exception is a failure (exit status 3).
//   read                  Score(), ScoreOrNull() and Read(), as "score/or-null/reading"
//                         (Read(into)'s reading, which must be Read()'s but for the time)
//   not-loaded            the same with a trend's status, LoadError's type,
//                         IsAvailable and a watcher's two first events and status, twice
//   trend FILE            the trend fed the test vectors of FILE: "N samples, M differ"
//   trend-add             a trend after three samples of its own: "status rate seconds-left"
//   replay FILE SPEED     replays FILE on a clock stepped by hand; one line a reading
//   rows FILE             the score the replay gives for each row of FILE, one a line
//   vectors FILE          the recording reader on the conformance vectors of FILE:
//                         "N cases, M differ"
//   dump LIST             the recording reader on each file LIST names (a path a line):
//                         "## PATH", then its rows as the vectors write them
//   watch FILE            the watcher fed the test vectors of FILE: "N lines, M differ"
//   platform FILE         KespPlatformScale on the platform mapping's vectors of FILE:
//                         "N lines, M differ"
//   sources-dispose       a KespSources read, disposed of, read again and disposed of
//                         again: "status status"
//   sources [--zone TYPE LIMIT] [--reads N --hz F]
//                         KespSources read as the C table's reader reads them, one line
//                         each reading that differs from the one before, in its format
//   watch-live PERIOD DWELL [FILE SPEED]
//                         a watcher of PERIOD and DWELL ms updated every millisecond
//                         until standard input ends, replaying FILE at SPEED first if
//                         given: one line a report, "event status score" (the library's
//                         codes)
//   entry-texts FILE      the Editor's scan on the entry texts' vectors of FILE (the
//                         library's table): "N lines, M differ"
//   available [FILE]      IsAvailable and AvailableSource as "available=B source=N", the
//                         library's on a player; in the Editor on a replay of FILE
//   available-vectors FILE
//                         the Editor's order of the sources on the vectors of FILE:
//                         "N lines, M differ"
//   governor NAME SPEED   the sample's governor, on the replay's clock, on a shipped
//                         scenario read every 100 ms of that clock, as its behaviour
//                         reads: its rate changes, each with its time in the scenario
//                         in milliseconds
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using Dev.KespApi;
using Dev.KespApi.Samples;

internal sealed class SteppedClock : IKespClock
{
    public long NowNanos { get; set; } = 5000000000L;
}

internal static class KespCheck
{
    private static string Reading(KespReading r)
    {
        return string.Format(CultureInfo.InvariantCulture, "{0} {1} {2} {3} {4} {5} {6}", r.Status, r.Entry, r.Error,
                             r.Temperature, r.Limit, r.Headroom, r.Score);
    }

    private static readonly MutableKespReading Kept = new MutableKespReading();

    private static string Calls()
    {
        int? orNull = Kesp.ScoreOrNull();
        string read = Reading(Kesp.Read());
        string into = Reading(Kesp.Read(Kept).ToReading());
        return Kesp.Score() + "/" + (orNull.HasValue ? orNull.Value.ToString() : "null") + "/" +
               (into == read ? read : "Read() " + read + " but Read(into) " + into);
    }

    private static int Main(string[] args)
    {
        try
        {
            return Run(args);
        }
        catch (Exception error)
        {
            Console.WriteLine("exception: " + error);
            return 3;
        }
    }

    private static int Run(string[] args)
    {
        switch (args[0])
        {
            case "read":
                Console.WriteLine(Calls());
                return 0;
            case "not-loaded":
                for (int i = 0; i < 2; i++)
                {
                    KespTrend trend = Kesp.Trend();
                    trend.Add(Kesp.Read(Kept));
                    KespWatcher watcher = Kesp.Watch(0);
                    string watched = watcher.Update() + "," + watcher.Update() + "," + watcher.Status;
                    Exception error = Kesp.LoadError;
                    Console.WriteLine(Calls() + "/" + trend.Status + "/" +
                                      (error == null ? "null" : error.GetType().FullName) + "/" + Kesp.IsAvailable +
                                      "/" + watched);
                }
                return 0;
            case "trend":
                return Trend(args[1]);
            case "platform":
                return Platform(args[1]);
            case "sources":
                return Sources(args);
            case "sources-dispose":
                KespSources disposed = Kesp.Sources();
                KespStatus before = disposed.Read().Status;
                disposed.Dispose();
                KespStatus after = disposed.Read().Status;
                disposed.Dispose();
                Console.WriteLine(before + " " + after);
                return 0;
            case "trend-add":
                KespTrend added = Kesp.Trend();
                for (int i = 1; i <= 3; i++)
                {
                    added.Add(50000, 85000, i * 100000000L);
                }
                Console.WriteLine(added.Status + " " + Number(added.Rate) + " " + Number(added.SecondsLeft));
                return 0;
            case "replay":
                return Replay(args[1], double.Parse(args[2], CultureInfo.InvariantCulture));
            case "rows":
                KespRecording rows = KespRecording.Load(args[1]);
                for (int row = 0; row < rows.Count; row++)
                {
                    Console.WriteLine(rows.ReadingOfRow(row, 0).Score);
                }
                return 0;
            case "governor":
                return Governor(args[1], double.Parse(args[2], CultureInfo.InvariantCulture));
            case "vectors":
                return Vectors(args[1]);
            case "dump":
                return Dump(args[1]);
            case "watch":
                return Watch(args[1]);
            case "watch-live":
                return WatchLive(args);
            case "entry-texts":
                return EntryTexts(args[1]);
            case "available":
                if (args.Length > 1)
                {
                    KespReplay.Start(KespRecording.Load(args[1]), 1, false, new SteppedClock());
                }
                Console.WriteLine("available=" + (Kesp.IsAvailable ? "true" : "false") + " source=" +
                                  (int)Kesp.AvailableSource);
                return 0;
            case "available-vectors":
                return AvailableVectors(args[1]);
        }
        Console.WriteLine("unknown command " + args[0]);
        return 2;
    }

    // The vectors: trace,time_ns,temperature,limit,status,rate,seconds_left,
    // a fresh trend at each new trace name: the first new, the others the
    // same one reset.
    // A vector's text, its escapes decoded, as bytes.
    private static void Unescape(string text, List<byte> into)
    {
        for (int at = 0; at < text.Length; at++)
        {
            if (text[at] != '\\' || at + 1 >= text.Length)
            {
                into.AddRange(System.Text.Encoding.UTF8.GetBytes(text[at].ToString()));
                continue;
            }
            char code = text[++at];
            if (code == 'x')
            {
                into.Add(byte.Parse(text.Substring(at + 1, 2), NumberStyles.HexNumber, CultureInfo.InvariantCulture));
                at += 2;
            }
            else
            {
                into.Add((byte)(code == 'n' ? '\n' : code == 'r' ? '\r' : code == 't' ? '\t' : code));
            }
        }
    }

    // The reader on the recording formats' conformance vectors (their file
    // describes them): "N cases, M differ", each difference before.
    private static int Vectors(string path)
    {
        var names = new List<string>();
        var recordings = new List<List<byte>>();
        var expected = new List<List<string>>();
        foreach (string line in File.ReadAllLines(path))
        {
            if (line.StartsWith("## ", StringComparison.Ordinal))
            {
                names.Add(line.Substring(3));
                recordings.Add(new List<byte>());
                expected.Add(new List<string>());
            }
            else if (names.Count == 0)
            {
                continue;
            }
            else if (line.StartsWith("<* ", StringComparison.Ordinal))
            {
                int space = line.IndexOf(' ', 3);
                int count = int.Parse(line.Substring(3, space - 3), CultureInfo.InvariantCulture);
                var piece = new List<byte>();
                Unescape(line.Substring(space + 1), piece);
                for (int i = 0; i < count; i++)
                {
                    recordings[recordings.Count - 1].AddRange(piece);
                }
            }
            else if (line.StartsWith("<<", StringComparison.Ordinal))
            {
                Unescape(line.Length > 3 ? line.Substring(3) : "", recordings[recordings.Count - 1]);
            }
            else if (line == "<" || line.StartsWith("< ", StringComparison.Ordinal))
            {
                Unescape(line.Length > 2 ? line.Substring(2) : "", recordings[recordings.Count - 1]);
                recordings[recordings.Count - 1].Add((byte)'\n');
            }
            else if (line.StartsWith("> ", StringComparison.Ordinal))
            {
                expected[expected.Count - 1].Add(line.Substring(2));
            }
        }
        int differ = 0;
        for (int i = 0; i < names.Count; i++)
        {
            var got = new List<string>();
            string why = null;
            try
            {
                KespRecording recording =
                    KespRecording.Parse(recordings[i].ToArray(), "vector");
                for (int row = 0; row < recording.Count; row++)
                {
                    got.Add(recording.RecordedRow(row));
                }
            }
            catch (FormatException error)
            {
                // "vector:LINE: why", or "vector: why" for none.
                why = error.Message;
                string rest = why.Substring("vector".Length);
                got.Add("refused " + (rest.StartsWith(":", StringComparison.Ordinal) && !rest.StartsWith(": ", StringComparison.Ordinal)
                                          ? rest.Substring(1, rest.IndexOf(':', 1) - 1)
                                          : "0"));
            }
            if (string.Join(" | ", got) != string.Join(" | ", expected[i]))
            {
                differ++;
                Console.WriteLine("differs: " + names[i] + "\n  expected: " + string.Join(" | ", expected[i]) +
                                  "\n  read:     " + string.Join(" | ", got) + (why == null ? "" : "\n  (" + why + ")"));
            }
        }
        Console.WriteLine(names.Count + " cases, " + differ + " differ");
        return differ == 0 && names.Count > 0 ? 0 : 1;
    }

    // The rows of each file LIST names, or "refused LINE", for the test
    // that sets the three readers of recordings side by side.
    private static int Dump(string list)
    {
        var text = new System.Text.StringBuilder();
        foreach (string path in File.ReadAllLines(list))
        {
            text.Append("## ").Append(path).Append('\n');
            try
            {
                KespRecording recording = KespRecording.Load(path);
                for (int row = 0; row < recording.Count; row++)
                {
                    text.Append(recording.RecordedRow(row)).Append('\n');
                }
            }
            catch (FormatException error)
            {
                // "PATH:LINE: why", or "PATH: why" for none.
                string rest = error.Message.Substring(path.Length);
                text.Append("refused ")
                    .Append(rest.StartsWith(":", StringComparison.Ordinal) && !rest.StartsWith(": ", StringComparison.Ordinal)
                                ? rest.Substring(1, rest.IndexOf(':', 1) - 1)
                                : "0")
                    .Append('\n');
            }
            catch (Exception error)
            {
                text.Append("failed ").Append(error.GetType().Name).Append('\n');  // a fault of the reader's own
            }
        }
        Console.Write(text.ToString());
        return 0;
    }

    // The rows of a vectors file the C library wrote: each line after the
    // header, the comments and blank lines left out.
    private static IEnumerable<string> VectorLines(string path)
    {
        bool header = true;
        foreach (string line in File.ReadAllLines(path))
        {
            if (line.StartsWith("#", StringComparison.Ordinal) || line.Length == 0)
            {
                continue;
            }
            if (header)
            {
                header = false;
                continue;
            }
            yield return line;
        }
    }

    // The vectors: kind,input,temperature,limit,headroom,score; "-" in the
    // four where the answer makes no reading.
    private static int Platform(string path)
    {
        int lines = 0, differ = 0;
        foreach (string line in VectorLines(path))
        {
            string[] f = line.Split(',');
            KespReading? reading = f[0] == "status"
                ? KespPlatformScale.FromStatus(int.Parse(f[1], CultureInfo.InvariantCulture), 0)
                : KespPlatformScale.FromHeadroom(ParseFloat(f[1]), 0, 0);
            string have = reading.HasValue
                ? reading.Value.Temperature + "," + reading.Value.Limit + "," + reading.Value.Headroom + "," +
                      reading.Value.Score
                : "-,-,-,-";
            lines++;
            if (have != f[2] + "," + f[3] + "," + f[4] + "," + f[5])
            {
                if (differ < 5)
                {
                    Console.WriteLine(line + ": " + have);
                }
                differ++;
            }
        }
        Console.WriteLine(lines + " lines, " + differ + " differ");
        return differ == 0 && lines > 0 ? 0 : 1;
    }

    private static float ParseFloat(string text)
    {
        switch (text)
        {
            case "nan":
                return float.NaN;
            case "inf":
                return float.PositiveInfinity;
            default:
                return float.Parse(text, CultureInfo.InvariantCulture);
        }
    }

    // Reads as tests/abi/sources/print_sources.c reads, to be held to the same
    // table of devices.
    private static int Sources(string[] args)
    {
        string zoneType = null;
        int zoneLimit = 0;
        long reads = 1, hz = 60;
        for (int at = 1; at < args.Length; at++)
        {
            switch (args[at])
            {
                case "--zone":
                    zoneType = args[++at];
                    zoneLimit = int.Parse(args[++at], CultureInfo.InvariantCulture);
                    break;
                case "--reads":
                    reads = long.Parse(args[++at], CultureInfo.InvariantCulture);
                    break;
                case "--hz":
                    hz = long.Parse(args[++at], CultureInfo.InvariantCulture);
                    break;
                default:
                    Console.Error.WriteLine("KespCheck: not an option: " + args[at]);
                    return 2;
            }
        }
        string last = "";
        using (KespSources sources = Kesp.Sources(zoneType, zoneLimit))
        {
            var clock = System.Diagnostics.Stopwatch.StartNew();
            for (long n = 0; n < reads; n++)
            {
                // The n-th read's time counted from the first, so that late
                // wake-ups do not add up.
                long due = n * 1000 / hz;
                while (clock.ElapsedMilliseconds < due)
                {
                    System.Threading.Thread.Sleep((int)Math.Max(1, due - clock.ElapsedMilliseconds));
                }
                KespReading r = sources.Read();
                string headroom = double.IsNaN(r.PlatformHeadroom)
                    ? "nan"
                    : r.PlatformHeadroom.ToString("F2", CultureInfo.InvariantCulture);
                string line = "source=" + (int)r.Source + " status=" + (int)r.Status + " entry=" + (int)r.Entry +
                              " error=" + r.Error + " score=" + r.Score + " platform_status=" + r.PlatformStatus +
                              " platform_headroom=" + headroom;
                if (line != last)
                {
                    Console.WriteLine(line);
                    last = line;
                }
            }
        }
        return 0;
    }

    private static int Trend(string path)
    {
        KespTrend trend = null;
        string trace = null;
        int samples = 0, differ = 0;
        foreach (string line in VectorLines(path))
        {
            string[] f = line.Split(',');
            if (f[0] != trace)
            {
                trace = f[0];
                if (trend == null)
                {
                    trend = Kesp.Trend();
                }
                else
                {
                    trend.Reset();
                }
            }
            KespTrendStatus status = trend.Add(int.Parse(f[2], CultureInfo.InvariantCulture),
                                                    int.Parse(f[3], CultureInfo.InvariantCulture),
                                                    long.Parse(f[1], CultureInfo.InvariantCulture));
            samples++;
            bool same = (int)status == int.Parse(f[4], CultureInfo.InvariantCulture) &&
                        Close(trend.Rate, f[5]) && Close(trend.SecondsLeft, f[6]);
            if (!same)
            {
                if (differ < 5)
                {
                    Console.WriteLine(string.Format(CultureInfo.InvariantCulture, "{0}: {1} {2:R} {3:R}", line,
                                                    (int)status, trend.Rate, trend.SecondsLeft));
                }
                differ++;
            }
        }
        Console.WriteLine(samples + " samples, " + differ + " differ");
        return 0;
    }

    private static string Number(double value)
    {
        return double.IsPositiveInfinity(value) ? "inf" : value.ToString("R", CultureInfo.InvariantCulture);
    }

    // The vectors: trace,rise_dwell_ns,time_ns,status,score,event,
    // reported_status,reported_score; a fresh watcher at each new trace name:
    // the first new, the others a watcher of that dwell reset after a reading.
    private static int Watch(string path)
    {
        KespWatcher watcher = null;
        string trace = null;
        int lines = 0, differ = 0, reports = 0;
        foreach (string line in VectorLines(path))
        {
            string[] f = line.Split(',');
            if (f[0] != trace)
            {
                trace = f[0];
                long dwell = long.Parse(f[1], CultureInfo.InvariantCulture);
                watcher = dwell % 1000000 == 0 ? new KespWatcher(0, dwell / 1000000) : KespWatcher.FromNanos(0, dwell);
                watcher.Add(new KespReading(KespStatus.Reading, KespEntry.None, 0, 0, 0, 0, 9, long.MaxValue));
                watcher.Reset();
                watcher.Changed += (score, reading) => reports++;
            }
            var given = new KespReading((KespStatus)int.Parse(f[3], CultureInfo.InvariantCulture), KespEntry.None, 0, 0,
                                        0, 0, int.Parse(f[4], CultureInfo.InvariantCulture),
                                        long.Parse(f[2], CultureInfo.InvariantCulture));
            KespWatchEvent got = watcher.Add(given);
            lines++;
            string want = f[5] + "," + f[6] + "," + f[7];
            string have = (int)got + "," + (watcher.HasReported ? (int)watcher.Status : -1) + "," + watcher.Score;
            if (want != have)
            {
                if (differ < 5)
                {
                    Console.WriteLine(line + ": " + have);
                }
                differ++;
            }
        }
        Console.WriteLine(lines + " lines, " + reports + " reports, " + differ + " differ");
        return 0;
    }

    private static int WatchLive(string[] args)
    {
        long period = long.Parse(args[1], CultureInfo.InvariantCulture);
        long dwell = long.Parse(args[2], CultureInfo.InvariantCulture);
        if (args.Length > 3)
        {
            KespReplay.Start(KespRecording.Load(args[3]), double.Parse(args[4], CultureInfo.InvariantCulture));
        }
        var ended = new System.Threading.ManualResetEvent(false);
        var reader = new System.Threading.Thread(() =>
        {
            Console.In.ReadToEnd();
            ended.Set();
        });
        reader.Start();
        KespWatcher watcher = Kesp.Watch(period, dwell);
        var reports = new List<string>();
        watcher.Changed += (score, reading) => reports.Add((int)watcher.Event + " " + (int)reading.Status + " " + score);
        do
        {
            watcher.Update();
        } while (!ended.WaitOne(1));
        KespReplay.Stop();
        foreach (string report in reports)
        {
            Console.WriteLine(report);
        }
        return 0;
    }

    private static bool Close(double actual, string expectedText)
    {
        double expected = expectedText == "inf" ? double.PositiveInfinity
                          : expectedText == "-inf" ? double.NegativeInfinity
                                                   : double.Parse(expectedText, CultureInfo.InvariantCulture);
        if (double.IsInfinity(expected) || double.IsNaN(expected))
        {
            return actual.Equals(expected);
        }
        double difference = Math.Abs(actual - expected);
        return difference <= 1e-6 || difference <= 1e-9 * Math.Abs(expected);
    }

    // Steps the clock by uneven amounts (7 to 47 ms of real time) through
    // the recording and a little past its end; each reading is printed with
    // the position in the recording that its own time stamp gives.
    private static int Replay(string path, double speed)
    {
        KespRecording recording = path.EndsWith(".csv", StringComparison.Ordinal) ||
                                  path.EndsWith(".json", StringComparison.Ordinal)
                                      ? KespRecording.Load(path)
                                      : KespRecording.Scenario(path);
        Console.WriteLine("before: " + Reading(Kesp.Read()));
        var clock = new SteppedClock();
        long start = clock.NowNanos;
        KespReplay.Start(recording, speed, false, clock);
        long end = recording.TimeOfRow(recording.Count - 1);
        int step = 0;
        while ((clock.NowNanos - start) * speed <= end + 2e9)
        {
            KespReading reading = Kesp.Read();
            // Where the reading's own time stamp puts it in the recording.
            long position = (long)((reading.TimeNanos - start) * speed);
            Console.WriteLine(position + " " + Reading(reading));
            clock.NowNanos += (7 + 10 * (step++ % 5)) * 1000000L;
        }
        KespReplay.Stop();
        Console.WriteLine("after: " + Reading(Kesp.Read()));
        return 0;
    }

    private static int Governor(string name, double speed)
    {
        var clock = new SteppedClock();
        KespRecording recording = KespRecording.Scenario(name);
        KespReplay.Start(recording, speed, false, clock);
        var governor = new FrameRateGovernor(clock: KespReplay.Clock);
        int rate = governor.TargetFrameRate;
        var changes = new List<string> { rate.ToString() };
        long start = clock.NowNanos;
        while ((clock.NowNanos - start) * speed <= recording.TimeOfRow(recording.Count - 1))
        {
            KespReading reading = Kesp.Read();
            int now = governor.Update(reading);
            if (now != rate)
            {
                rate = now;
                changes.Add(string.Format(CultureInfo.InvariantCulture, "{0} at {1}ms (score {2}, {3})", now,
                                          KespReplay.PositionAt(reading.TimeNanos) / 1000000,
                                          reading.Score, governor.Trend.Status));
            }
            clock.NowNanos += (long)(100000000L / speed);  // every 100 ms of the scenario
        }
        Console.WriteLine(string.Join("; ", changes));
        return 0;
    }
    // The vectors: entry,status,value,score,text,partner,what; the texts'
    // bytes \xNN escaped, each byte read as the char of its value.
    private static int EntryTexts(string path)
    {
        int lines = 0, differ = 0;
        foreach (string line in VectorLines(path))
        {
            string[] f = line.Split(new[] { ',' }, 7);
            string text = Bytes(f[4]), partner = Bytes(f[5]);
            bool sensor = f[0] == "sensor";
            KespReading r = sensor ? KespRecording.ReadingOfTexts(text, partner)
                                   : KespRecording.ReadingOfTexts(partner, text);
            string have = KespRecordingFormat.StatusWords[(int)r.Status] + "," +
                          (sensor ? r.Temperature : r.Limit) + "," + r.Score;
            lines++;
            if (have != f[1] + "," + f[2] + "," + f[3] || r.Entry != (r.IsReading ? KespEntry.None
                                                                      : sensor ? KespEntry.Sensor : KespEntry.Limit))
            {
                Console.WriteLine(f[6] + ": " + have + " " + r.Entry);
                differ++;
            }
        }
        Console.WriteLine(lines + " lines, " + differ + " differ");
        return differ == 0 && lines > 0 ? 0 : 1;
    }

    private static string Bytes(string escaped)
    {
        var bytes = new List<byte>();
        Unescape(escaped, bytes);
        var text = new System.Text.StringBuilder();
        foreach (byte b in bytes)
        {
            text.Append((char)b);
        }
        return text.ToString();
    }
    // The vectors: temperature,limit,platform_headroom,platform_status,
    // source,score; each state replayed as a recording of one row, asked as
    // IsAvailable asks and read as KespSources reads.
    private static int AvailableVectors(string path)
    {
        int lines = 0, differ = 0;
        foreach (string line in VectorLines(path))
        {
            string[] f = line.Split(',');
            string row = "time_ms,temperature,limit,platform_headroom,platform_status\n0," +
                         string.Join(",", f, 0, 4) + "\n";
            KespReplay.Start(KespRecording.Parse(row, "vector"), 1, false, new SteppedClock());
            KespReading read;
            using (KespSources sources = Kesp.Sources())
            {
                read = sources.Read();
            }
            string have = (int)Kesp.AvailableSource + "," + (read.IsReading ? read.Score : 0) + "," +
                          (Kesp.IsAvailable == read.IsReading && (read.IsReading ? read.Source : KespSource.None) ==
                                                                     Kesp.AvailableSource);
            KespReplay.Stop();
            lines++;
            if (have != f[4] + "," + f[5] + ",True")
            {
                Console.WriteLine(line + ": " + have);
                differ++;
            }
        }
        Console.WriteLine(lines + " lines, " + differ + " differ");
        return differ == 0 && lines > 0 ? 0 : 1;
    }
}
