// SPDX-License-Identifier: Apache-2.0
// A port of tools/recording/recording_reader.h (the reader, held to
// tests/tools/recording/reader_vectors.txt) and of lib/core/entry_scan.cpp
// (Scan(), held to tests/unit/core/entry_text_vectors.csv), and of the order of
// lib/core/sources.cpp (SourcesReadingOfRow(), held to
// tests/unit/sources/available_vectors.csv).
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

// The Unity package's checks (kesp's tests/bindings/engines/unity/KespCheck.cs)
// hold the reader to the recording formats' conformance vectors.
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("KespCheck")]

namespace Dev.KespApi
{
    // A recording of what a device's two entries held over time, for
    // KespReplay: kesp-probe's CSV (--csv --raw: time_ms,score,status,
    // temperature,limit,seconds_left; recordings of earlier versions have no
    // status or seconds_left), a scenario written by hand in the same CSV
    // (every column but time_ms may be left out), or kesp-probe's JSON trace,
    // also one cut off after any event; read by the rules of the formats'
    // version 3, whose conformance vectors it passes.
    // Each row gives a reading from its time on, until the next.
    //
    // A CSV field left empty is an entry that is missing, "unopenable" one
    // that refuses to open, a double-quoted field the entry's text as it
    // stands; anything else is the entry's reading (docs/recording-format.md
    // in kesp's repository has both formats; their names come from there).
    // As kesp-simulate's replay, this one ignores the recording's own score
    // and gives the library's, from the temperature and the limit (a score
    // column is still checked to hold scores); unlike it, where an entry has
    // no reading in a row with a status, that status says why (a refusal,
    // say, where the entry alone would be missing).
    public sealed class KespRecording
    {
        private enum EntryKind { Value, Missing, Unopenable, Text }

        private struct Entry
        {
            public EntryKind Kind;
            public long Value;
            public string Text;
        }

        private struct Row
        {
            public long TimeNanos;
            public Entry Sensor;
            public Entry Limit;
            public bool HasScore;  // the recorded score: checked, never played (the replay
            public int Score;      // scores the entries as the library does)
            public bool HasStatus;
            public KespStatus Status;
            public long SecondsLeftNanos;  // the recorded trend's seconds left; below 0: none
            public int Source;             // an index of SourceWords; below 0: none
            public string PlatformHeadroom;  // as written; null: none
            public bool HasPlatformStatus;
            public int PlatformStatus;     // -1 to 6
        }

        private const int ENOENT = 2;
        private const int ENXIO = 6;
        private const int EACCES = 13;
        private const int EISDIR = 21;
        private readonly Row[] rows;

        private KespRecording(List<Row> rows, string name)
        {
            if (rows.Count == 0)
            {
                throw new FormatException(name + ": no samples");
            }
            this.rows = rows.ToArray();
            Name = name;
        }

        // The name the recording was read under (its path, or the one given).
        public string Name { get; }

        // How many rows (samples) it has.
        public int Count => rows.Length;

        // The time of a row since the recording's start, in nanoseconds.
        public long TimeOfRow(int row) => rows[row].TimeNanos;

        // The reading that row gives, stamped with the time given.
        public KespReading ReadingOfRow(int row, long timeNanos)
        {
            return ReadingOf(rows[row], timeNanos);
        }

        // The reading the sources would give on that row's device, as a state
        // with the default sources (the driver, else the platform) first reads
        // it: the driver's where it has a reading; else the platform's, its
        // headroom where the row holds one (none for one out of range), else
        // its status alone; else the driver's failure, of no source. A port of
        // the order of lib/core/sources.cpp, held to the vectors the C code
        // writes (tests/unit/sources/available_vectors.csv).
        public KespReading SourcesReadingOfRow(int row, long timeNanos)
        {
            Row r = rows[row];
            KespReading driver = ReadingOf(r, timeNanos);
            if (driver.IsReading)
            {
                return driver;
            }
            int platformStatus = r.HasPlatformStatus ? r.PlatformStatus : KespLayout.PlatformStatusNone;
            KespReading? platform = null;
            if (r.PlatformHeadroom != null)
            {
                // As the float the platform gives: through a double, since an
                // older runtime throws for a float past its range where the
                // cast gives infinity, which is out of range as it should be.
                double headroom = double.Parse(r.PlatformHeadroom, NumberStyles.AllowDecimalPoint,
                                               CultureInfo.InvariantCulture);
                platform = KespPlatformScale.FromHeadroom((float)headroom, platformStatus, timeNanos);
            }
            else if (r.HasPlatformStatus)
            {
                platform = KespPlatformScale.FromStatus(r.PlatformStatus, timeNanos);
            }
            return platform ?? driver;
        }

        // The reading of two entries holding these texts, as a double-quoted
        // field of each gives them; a char stands for a byte of the entry, as
        // every char above 0x7f ends a number or fails the text alike. For
        // the package's checks, which hold the scan to the library's table
        // of entry texts.
        internal static KespReading ReadingOfTexts(string sensor, string limit)
        {
            return ReadingOf(new Row
            {
                Sensor = new Entry { Kind = EntryKind.Text, Text = sensor },
                Limit = new Entry { Kind = EntryKind.Text, Text = limit },
            }, 0);
        }

        private static KespReading ReadingOf(Row r, long timeNanos)
        {
            int sensorError, limitError, temperature, limit;
            KespStatus sensor = Evaluate(r.Sensor, 1, out sensorError, out temperature);
            KespStatus limitStatus = Evaluate(r.Limit, 5, out limitError, out limit);
            if (r.HasStatus && r.Status != KespStatus.Reading)
            {
                Recorded(r.Sensor, r.Status, ref sensor, ref sensorError);
                Recorded(r.Limit, r.Status, ref limitStatus, ref limitError);
            }
            KespStatus status = sensor != KespStatus.Reading ? sensor : limitStatus;
            KespEntry entry = sensor != KespStatus.Reading ? KespEntry.Sensor
                              : limitStatus != KespStatus.Reading ? KespEntry.Limit
                                                                  : KespEntry.None;
            int error = sensor != KespStatus.Reading ? sensorError : limitError;
            if (status != KespStatus.Reading)
            {
                return new KespReading(status, entry, error, temperature, limit, 0, 0, timeNanos);
            }
            int headroom = limit - temperature;
            return new KespReading(status, KespEntry.None, 0, temperature, limit, headroom, KespBands.Score(headroom),
                                   timeNanos);
        }

        // An entry without a reading in the row: the row's status, where it
        // has one, says why, with the errno the library gives for it on the
        // simulated device (a recording holds none).
        private static void Recorded(Entry entry, KespStatus recorded, ref KespStatus status, ref int error)
        {
            if (entry.Kind != EntryKind.Missing)
            {
                return;
            }
            status = recorded;
            error = recorded == KespStatus.Missing ? ENOENT
                    : recorded == KespStatus.Refused ? EACCES
                    : recorded == KespStatus.Unopenable ? ENXIO
                    : recorded == KespStatus.Unreadable ? EISDIR
                                                        : 0;
        }

        // The recorded status of a status word (CSV) or number (trace), by
        // its value in kesp_read.h; refused when it is none of them.
        private static KespStatus RecordedStatus(int value, string text, string name, int line)
        {
            if (value < 0 || value >= KespRecordingFormat.StatusWords.Length)
            {
                throw Refuse(name, line, "a status that is none of " +
                                         string.Join(", ", KespRecordingFormat.StatusWords) + ": '" + text + "'");
            }
            return (KespStatus)value;
        }

        // A row as the format's conformance vectors write it (kesp's
        // tests/tools/recording/reader_vectors.txt): the time, the two entries,
        // the recorded score and status ("-" where there is none).
        internal string RecordedRow(int row)
        {
            Row r = rows[row];
            return r.TimeNanos + " " + VectorEntry(r.Sensor) + " " + VectorEntry(r.Limit) + " " +
                   (r.HasScore ? r.Score.ToString(CultureInfo.InvariantCulture) : "-") + " " +
                   (r.HasStatus ? KespRecordingFormat.StatusWords[(int)r.Status] : "-") + " " +
                   (r.SecondsLeftNanos < 0 ? "-" : r.SecondsLeftNanos.ToString(CultureInfo.InvariantCulture)) +
                   PlatformOfRow(r);
        }

        // " SOURCE HEADROOM STATUS" where the row holds any of them, else "".
        private static string PlatformOfRow(Row r)
        {
            if (r.Source < 0 && r.PlatformHeadroom == null && !r.HasPlatformStatus)
            {
                return "";
            }
            return " " + (r.Source < 0 ? "-" : KespRecordingFormat.SourceWords[r.Source]) + " " +
                   (r.PlatformHeadroom ?? "-") + " " +
                   (r.HasPlatformStatus ? r.PlatformStatus.ToString(CultureInfo.InvariantCulture) : "-");
        }

        // The source of a word (CSV) or number (trace), by its value in
        // kesp_read.h; refused when it is none of them.
        private static int RecordedSource(int value, string name, int line)
        {
            if (value < 0 || value >= KespRecordingFormat.SourceWords.Length)
            {
                throw Refuse(name, line, "a source that is none of " +
                                         string.Join(", ", KespRecordingFormat.SourceWords));
            }
            return value;
        }

        // The platform's headroom as written: a decimal number of zero or more
        // (a time's grammar: no sign, no exponent), finite as a double.
        private static string PlatformHeadroomOf(string text, string name, int line)
        {
            if (text.StartsWith("-", StringComparison.Ordinal))
            {
                throw Refuse(name, line, "a negative platform headroom: '" + text + "'");
            }
            int dot = text.IndexOf('.');
            bool digits = text.Length > (dot >= 0 ? 1 : 0);
            for (int i = 0; i < text.Length; i++)
            {
                digits &= (text[i] >= '0' && text[i] <= '9') || i == dot;
            }
            if (!digits)
            {
                throw Refuse(name, line, "a platform headroom that is not a decimal number: '" + text + "'");
            }
            double value;
            // An older runtime fails a number past a double's range, a newer
            // one gives infinity: both are no finite headroom.
            if (!double.TryParse(text, NumberStyles.AllowDecimalPoint, CultureInfo.InvariantCulture, out value) ||
                double.IsInfinity(value))
            {
                throw Refuse(name, line, "a platform headroom that is not finite: '" + text + "'");
            }
            return text;
        }

        private static int PlatformStatusOf(string text, string name, int line)
        {
            long value;
            if (!Integer(text, out value) || value < KespRecordingFormat.LowestPlatformStatus ||
                value > KespRecordingFormat.HighestPlatformStatus)
            {
                throw Refuse(name, line, "a platform status that is not an integer from " +
                                         KespRecordingFormat.LowestPlatformStatus + " to " +
                                         KespRecordingFormat.HighestPlatformStatus + ": '" + text + "'");
            }
            return (int)value;
        }

        private static string VectorEntry(Entry entry)
        {
            switch (entry.Kind)
            {
                case EntryKind.Value: return entry.Value.ToString(CultureInfo.InvariantCulture);
                case EntryKind.Missing: return "-";
                case EntryKind.Unopenable: return KespRecordingFormat.UnopenableField;
            }
            var quoted = new StringBuilder("\"");
            foreach (byte b in Encoding.UTF8.GetBytes(entry.Text))
            {
                char c = (char)b;
                quoted.Append(c == '\\' || c == '"' ? "\\" + c
                              : c == '\n' ? "\\n"
                              : c == '\r' ? "\\r"
                              : c == '\t' ? "\\t"
                              : b <= 0x20 || b >= 0x7f ? "\\x" + b.ToString("X2", CultureInfo.InvariantCulture)
                                                       : c.ToString());
            }
            return quoted.Append('"').ToString();
        }

        // The row in force at a time since the start: the last one whose
        // time is not after it (the first one before the first row's time).
        public int RowAt(long timeNanos)
        {
            int low = 0;
            int high = rows.Length - 1;
            while (low < high)
            {
                int middle = low + (high - low + 1) / 2;
                if (rows[middle].TimeNanos <= timeNanos)
                {
                    low = middle;
                }
                else
                {
                    high = middle - 1;
                }
            }
            return low;
        }

        // Reads a recording from a file. Throws IOException, or
        // FormatException with "PATH:LINE: why".
        public static KespRecording Load(string path)
        {
            return Parse(File.ReadAllBytes(path), path);
        }

        // Reads a recording from its bytes, which are UTF-8 text (a byte-order
        // mark at the start passed over). Throws FormatException with
        // "NAME:LINE: why", for bytes that are not UTF-8 too.
        public static KespRecording Parse(byte[] data, string name = "recording")
        {
            if (data == null)
            {
                throw new ArgumentNullException(nameof(data));
            }
            int bad = FirstNotUtf8(data);
            if (bad >= 0)
            {
                int line = 1;
                for (int i = 0; i < bad; i++)
                {
                    line += data[i] == (byte)'\n' ? 1 : 0;
                }
                throw Refuse(name, line, "not UTF-8 text");
            }
            return Parse(new UTF8Encoding(false).GetString(data), name);
        }

        // Where the first byte stands that is no part of well-formed UTF-8 (an
        // overlong form, a surrogate, past U+10FFFF, cut short), or -1: the
        // decoder would put U+FFFD in its place, where the other readers refuse.
        private static int FirstNotUtf8(byte[] data)
        {
            int at = 0;
            while (at < data.Length)
            {
                int lead = data[at];
                if (lead < 0x80)
                {
                    at++;
                    continue;
                }
                int length, low = 0x80, high = 0xBF;
                if (lead >= 0xC2 && lead <= 0xDF)
                {
                    length = 2;
                }
                else if (lead >= 0xE0 && lead <= 0xEF)
                {
                    length = 3;
                    low = lead == 0xE0 ? 0xA0 : low;
                    high = lead == 0xED ? 0x9F : high;
                }
                else if (lead >= 0xF0 && lead <= 0xF4)
                {
                    length = 4;
                    low = lead == 0xF0 ? 0x90 : low;
                    high = lead == 0xF4 ? 0x8F : high;
                }
                else
                {
                    return at;
                }
                if (data.Length - at < length)
                {
                    return at;
                }
                for (int i = 1; i < length; i++)
                {
                    int next = data[at + i];
                    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                    {
                        return at;
                    }
                }
                at += length;
            }
            return -1;
        }

        // The bytes of a character in UTF-8, as every reader counts a field's
        // size: a surrogate pair's two halves make four.
        private static int Utf8Bytes(char c)
        {
            return c < 0x80 ? 1 : c < 0x800 || char.IsSurrogate(c) ? 2 : 3;
        }

        private static int Utf8Bytes(string text)
        {
            int bytes = 0;
            foreach (char c in text)
            {
                bytes += Utf8Bytes(c);
            }
            return bytes;
        }

        // A shipped scenario by its name (KespScenarios.Names).
        public static KespRecording Scenario(string name)
        {
            string text = KespScenarios.Named(name);
            if (text == null)
            {
                throw new ArgumentException("no scenario named '" + name + "'; the scenarios are " +
                                            string.Join(", ", KespScenarios.Names), nameof(name));
            }
            return Parse(text, name + ".csv");
        }

        // Reads a recording from its text, a CSV or a JSON trace. Throws
        // FormatException with "NAME:LINE: why".
        public static KespRecording Parse(string text, string name = "recording")
        {
            if (text == null)
            {
                throw new ArgumentNullException(nameof(text));
            }
            if (text.Length > 0 && text[0] == '\uFEFF')
            {
                text = text.Substring(1);  // a byte-order mark, which some editors write
            }
            string start = text.TrimStart(' ', '\t', '\r', '\n');
            if (start.Length == 0)
            {
                throw new FormatException(name + ": empty; a recording starts with a header naming " + Columns);
            }
            return new KespRecording(start[0] == '[' || start[0] == '{' ? ParseTrace(text, name)
                                                                        : ParseCsv(text, name),
                                     name);
        }

        // ---- The entries, as the library reads them -----------------------

        // The status of one entry holding `fields` numbers, the last one the
        // reading; `value` the reading where it has one (negative ones too).
        private static KespStatus Evaluate(Entry entry, int fields, out int error, out int value)
        {
            error = 0;
            value = 0;
            long reading = entry.Value;
            switch (entry.Kind)
            {
                case EntryKind.Missing:
                    error = ENOENT;
                    return KespStatus.Missing;
                case EntryKind.Unopenable:
                    error = ENXIO;
                    return KespStatus.Unopenable;
                case EntryKind.Text:
                    KespStatus scanned = Scan(entry.Text, fields, out reading);
                    if (scanned != KespStatus.Reading)
                    {
                        return scanned;
                    }
                    break;
            }
            if (reading > int.MaxValue || reading < int.MinValue)
            {
                return KespStatus.OutOfRange;
            }
            value = (int)reading;
            return value < 0 ? KespStatus.Negative : KespStatus.Reading;
        }

        // The driver's format: `fields` decimal integers, white space allowed
        // before each, a comma straight after each but the last; what follows
        // the last is ignored.
        private static KespStatus Scan(string text, int fields, out long reading)
        {
            reading = 0;
            int at = 0;
            for (int field = 1; field <= fields; field++)
            {
                while (at < text.Length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                                            text[at] == '\r' || text[at] == '\v' || text[at] == '\f'))
                {
                    at++;
                }
                bool negative = at < text.Length && text[at] == '-';
                if (at < text.Length && (text[at] == '-' || text[at] == '+'))
                {
                    at++;
                }
                int first = at;
                bool wide = false;
                long number = 0;
                while (at < text.Length && text[at] >= '0' && text[at] <= '9')
                {
                    number = number * 10 + (text[at] - '0');
                    wide |= number > 1L << 32;
                    if (wide)
                    {
                        number = 1L << 33;
                    }
                    at++;
                }
                if (at == first)
                {
                    return KespStatus.NoNumber;
                }
                if (field < fields)
                {
                    if (at >= text.Length || text[at] != ',')
                    {
                        return KespStatus.NoNumber;
                    }
                    at++;
                    continue;
                }
                reading = negative ? -number : number;
            }
            return KespStatus.Reading;
        }

        private static Entry ValueEntry(long value)
        {
            return new Entry { Kind = EntryKind.Value, Value = value };
        }

        private const string Columns = KespRecordingFormat.TimeColumn + ", then any of " +
                                       KespRecordingFormat.ScoreColumn + ", " + KespRecordingFormat.StatusColumn + ", " +
                                       KespRecordingFormat.SourceColumn + ", " +
                                       KespRecordingFormat.TemperatureColumn + ", " + KespRecordingFormat.LimitColumn +
                                       ", " + KespRecordingFormat.SecondsLeftColumn + ", " +
                                       KespRecordingFormat.PlatformHeadroomColumn + " and " +
                                       KespRecordingFormat.PlatformStatusColumn;

        private static FormatException Refuse(string name, int line, string why)
        {
            return new FormatException(name + (line > 0 ? ":" + line : "") + ": " + why);
        }

        private static void AddRow(List<Row> rows, Row row, string name, int line)
        {
            if (rows.Count > 0 && row.TimeNanos < rows[rows.Count - 1].TimeNanos)
            {
                throw Refuse(name, line, "the time goes backwards");
            }
            rows.Add(row);
        }

        // ---- CSV ----------------------------------------------------------

        private struct Field
        {
            public string Text;
            public bool Quoted;
        }

        private static List<Row> ParseCsv(string text, string name)
        {
            var rows = new List<Row>();
            int at = 0;
            int line = 1;
            List<Field> header = NextRecord(text, ref at, ref line, name, out int headerLine);
            if (header == null)
            {
                // The caller checked for text: here it was comments alone.
                throw Refuse(name, 0, "only comments; a recording starts with the header " +
                                          KespRecordingFormat.TimeColumn + "," + KespRecordingFormat.ScoreColumn +
                                          "," + KespRecordingFormat.TemperatureColumn + "," +
                                          KespRecordingFormat.LimitColumn);
            }
            int time = -1, score = -1, status = -1, temperature = -1, limit = -1, left = -1;
            int source = -1, headroom = -1, platformStatus = -1;
            for (int i = 0; i < header.Count; i++)
            {
                string column = header[i].Text;
                if (i == 0 && (column.Length == 0 || (column[0] >= '0' && column[0] <= '9') || column[0] == '-' ||
                               column[0] == '.'))
                {
                    throw Refuse(name, headerLine, "no header; the first line names the columns: " + Columns);
                }
                switch (column)
                {
                    case KespRecordingFormat.TimeColumn: time = Column(time, i, column, name, headerLine); break;
                    case KespRecordingFormat.ScoreColumn: score = Column(score, i, column, name, headerLine); break;
                    case KespRecordingFormat.StatusColumn: status = Column(status, i, column, name, headerLine); break;
                    case KespRecordingFormat.TemperatureColumn:
                        temperature = Column(temperature, i, column, name, headerLine);
                        break;
                    case KespRecordingFormat.LimitColumn: limit = Column(limit, i, column, name, headerLine); break;
                    case KespRecordingFormat.SecondsLeftColumn: left = Column(left, i, column, name, headerLine); break;
                    case KespRecordingFormat.SourceColumn: source = Column(source, i, column, name, headerLine); break;
                    case KespRecordingFormat.PlatformHeadroomColumn:
                        headroom = Column(headroom, i, column, name, headerLine);
                        break;
                    case KespRecordingFormat.PlatformStatusColumn:
                        platformStatus = Column(platformStatus, i, column, name, headerLine);
                        break;
                    default:
                        throw Refuse(name, headerLine, "unknown column '" + column + "'; the columns are " + Columns);
                }
            }
            // The entries' columns may be left out, as the probe leaves them out
            // without --raw: the entries are then missing in every row.
            if (time < 0)
            {
                throw Refuse(name, headerLine, "the header names the columns " + Columns);
            }
            while (true)
            {
                List<Field> record = NextRecord(text, ref at, ref line, name, out int recordLine);
                if (record == null)
                {
                    break;
                }
                if (record.Count != header.Count)
                {
                    throw Refuse(name, recordLine, record.Count + " fields where the header names " + header.Count);
                }
                var row = new Row
                {
                    TimeNanos = Milliseconds(record[time].Text, name, recordLine),
                    Sensor = temperature < 0 ? new Entry { Kind = EntryKind.Missing }
                             : CsvEntry(record[temperature], KespRecordingFormat.TemperatureColumn, name, recordLine),
                    Limit = limit < 0 ? new Entry { Kind = EntryKind.Missing }
                            : CsvEntry(record[limit], KespRecordingFormat.LimitColumn, name, recordLine),
                    SecondsLeftNanos = left < 0 || record[left].Text.Length == 0 ? -1
                                       : SecondsLeft(record[left].Text, name, recordLine),
                    Source = -1,
                };
                if (score >= 0 && record[score].Text.Length > 0)
                {
                    row.HasScore = true;
                    row.Score = ScoreOf(record[score].Text, name, recordLine);
                }
                if (status >= 0 && record[status].Text.Length > 0)
                {
                    string word = record[status].Text;
                    row.HasStatus = true;
                    row.Status = RecordedStatus(Array.IndexOf(KespRecordingFormat.StatusWords, word), word, name,
                                                recordLine);
                }
                if (source >= 0 && record[source].Text.Length > 0)
                {
                    row.Source = RecordedSource(Array.IndexOf(KespRecordingFormat.SourceWords, record[source].Text),
                                                name, recordLine);
                }
                if (headroom >= 0 && record[headroom].Text.Length > 0)
                {
                    row.PlatformHeadroom = PlatformHeadroomOf(record[headroom].Text, name, recordLine);
                }
                if (platformStatus >= 0 && record[platformStatus].Text.Length > 0)
                {
                    row.HasPlatformStatus = true;
                    row.PlatformStatus = PlatformStatusOf(record[platformStatus].Text, name, recordLine);
                }
                AddRow(rows, row, name, recordLine);
            }
            if (rows.Count == 0)
            {
                throw Refuse(name, 0, "no rows after the header");
            }
            return rows;
        }

        private static int Column(int seen, int index, string column, string name, int line)
        {
            if (seen >= 0)
            {
                throw Refuse(name, line, "the column '" + column + "' twice");
            }
            return index;
        }

        private static Entry CsvEntry(Field field, string column, string name, int line)
        {
            if (field.Quoted)
            {
                return new Entry { Kind = EntryKind.Text, Text = field.Text };
            }
            if (field.Text.Length == 0)
            {
                return new Entry { Kind = EntryKind.Missing };
            }
            if (field.Text == KespRecordingFormat.UnopenableField)
            {
                return new Entry { Kind = EntryKind.Unopenable };
            }
            long value;
            if (!Integer(field.Text, out value))
            {
                throw Refuse(name, line, "the " + column + " is not an integer: '" + field.Text +
                                         "' (double-quote a field to write its text as it stands)");
            }
            return ValueEntry(value);
        }

        // Milliseconds as the probe writes them, "1250" or "1250.125", in nanoseconds.
        private static long Milliseconds(string text, string name, int line)
        {
            return Time(text, 1000000, "time", "millisecond", "9223372036854.775807 ms", name, line);
        }

        // A decimal number of `unitNanos` units ("1250", "1250.125", ".5") in
        // nanoseconds, digits below a nanosecond dropped, at most what a
        // signed 64-bit count of nanoseconds holds; no sign, no exponent.
        private static long Time(string text, long unitNanos, string what, string unit, string most, string name,
                                 int line)
        {
            if (text.Length > 1 && text[0] == '-' && text[1] >= '0' && text[1] <= '9')
            {
                throw Refuse(name, line, "a negative " + what + ": " + text);
            }
            int dot = text.IndexOf('.');
            string whole = dot < 0 ? text : text.Substring(0, dot);
            string fraction = dot < 0 ? "" : text.Substring(dot + 1);
            bool good = whole.Length + fraction.Length > 0;
            foreach (char c in whole + fraction)
            {
                good &= c >= '0' && c <= '9';
            }
            if (!good)
            {
                throw Refuse(name, line, "a " + what + " that is not a number of " + unit + "s: '" + text + "'");
            }
            decimal units = 0;
            foreach (char c in whole)
            {
                units = Math.Min(units * 10 + (c - '0'), long.MaxValue);
            }
            long nanos = 0;
            long scale = unitNanos;
            foreach (char c in fraction)
            {
                if (scale > 1)
                {
                    scale /= 10;
                    nanos += (c - '0') * scale;
                }
            }
            decimal total = units * unitNanos + nanos;
            if (total > long.MaxValue)
            {
                throw Refuse(name, line, "a " + what + " past " + most +
                                         ", the most a signed 64-bit count of nanoseconds holds: '" + text + "'");
            }
            return (long)total;
        }

        // The trend's seconds left, "12.5", in nanoseconds.
        private static long SecondsLeft(string text, string name, int line)
        {
            return Time(text, 1000000000, "seconds left", "second", "9223372036.854775807 s", name, line);
        }

        // A decimal integer within 64 bits, "-5" or "45000": digits alone, an
        // optional minus before them.
        private static bool Integer(string text, out long value)
        {
            value = 0;
            int first = text.StartsWith("-", StringComparison.Ordinal) ? 1 : 0;
            bool digits = text.Length > first;
            for (int i = first; i < text.Length; i++)
            {
                digits &= text[i] >= '0' && text[i] <= '9';
            }
            return digits && long.TryParse(text, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value);
        }

        // A recorded score, "-2" to "9".
        private static int ScoreOf(string text, string name, int line)
        {
            long value;
            if (!Integer(text, out value) || value < KespLayout.ScoreMin || value > KespLayout.ScoreMax)
            {
                throw Refuse(name, line, "the score is not an integer from " + KespLayout.ScoreMin + " to " +
                                        KespLayout.ScoreMax + ": '" + text + "'");
            }
            return (int)value;
        }

        private static void CheckFieldSize(int size, string name, int line)
        {
            if (size > KespRecordingFormat.MaxFieldBytes)
            {
                throw Refuse(name, line, "a field of " + size + " bytes, more than the " +
                                         KespRecordingFormat.MaxFieldBytes + " a field may hold");
            }
        }

        // The next record from `at`, empty and comment lines skipped; null at the end.
        private static List<Field> NextRecord(string text, ref int at, ref int line, string name, out int start)
        {
            while (true)
            {
                int end = at;
                while (end < text.Length && (text[end] == ' ' || text[end] == '\t' || text[end] == '\r'))
                {
                    end++;
                }
                // A comment line (version 5), its first byte past the blanks a #.
                if (end < text.Length && text[end] == '#')
                {
                    end = text.IndexOf('\n', end);
                    end = end < 0 ? text.Length : end;
                }
                if (end < text.Length && text[end] == '\n')
                {
                    at = end + 1;
                    line++;
                    continue;
                }
                if (end >= text.Length)
                {
                    at = end;
                    start = line;
                    return null;
                }
                break;
            }
            start = line;
            var fields = new List<Field>();
            while (true)
            {
                Field field = NextField(text, ref at, ref line, name, start);
                CheckFieldSize(Utf8Bytes(field.Text), name, start);
                fields.Add(field);
                if (at >= text.Length)
                {
                    return fields;
                }
                char separator = text[at++];
                if (separator == '\n')
                {
                    line++;
                    return fields;
                }
            }
        }

        private static Field NextField(string text, ref int at, ref int line, string name, int start)
        {
            int begin = at;
            while (begin < text.Length && (text[begin] == ' ' || text[begin] == '\t'))
            {
                begin++;
            }
            if (begin < text.Length && text[begin] == '"')
            {
                var quoted = new StringBuilder();
                int bytes = 0;
                at = begin + 1;
                while (true)
                {
                    if (at >= text.Length)
                    {
                        throw Refuse(name, start, "a double-quoted field that never ends");
                    }
                    char c = text[at++];
                    CheckFieldSize(bytes, name, start);
                    bytes += Utf8Bytes(c);
                    if (c == '"' && at < text.Length && text[at] == '"')
                    {
                        quoted.Append('"');
                        at++;
                    }
                    else if (c == '"')
                    {
                        break;
                    }
                    else
                    {
                        line += c == '\n' ? 1 : 0;
                        quoted.Append(c);
                    }
                }
                while (at < text.Length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r'))
                {
                    at++;
                }
                if (at < text.Length && text[at] != ',' && text[at] != '\n')
                {
                    throw Refuse(name, line, "text after a double-quoted field's closing quote");
                }
                return new Field { Text = quoted.ToString(), Quoted = true };
            }
            int stop = text.IndexOfAny(new[] { ',', '\n' }, at);
            if (stop < 0)
            {
                stop = text.Length;
            }
            // Blanks around it are no part of it, nor the CR of a CR LF.
            string plain = text.Substring(at, stop - at).TrimStart(' ', '\t').TrimEnd(' ', '\t', '\r');
            at = stop;
            return new Field { Text = plain };
        }

        // ---- The JSON trace -------------------------------------------------

        // The trace is an array of trace events; a sample is the counter
        // events of one time stamp (microseconds): "kesp"/"score" (with
        // "status" beside it in traces that have it), then
        // "CPU"/"temperature" and "thermal"/"limit" when the probe could read
        // them. An entry without its event in a sample was missing then.
        private static List<Row> ParseTrace(string text, string name)
        {
            var rows = new List<Row>();
            var json = new Json(text);
            int eventLine = 1;
            bool gathering = false;
            long ts = 0;
            int sampleLine = 0;
            var row = new Row();
            try
            {
                if (!json.Take('['))
                {
                    throw Refuse(name, 1, "not a trace of kesp-probe's, which is a JSON array of events");
                }
                if (!json.Take(']'))
                {
                    do
                    {
                        int line = json.Line;
                        eventLine = line;
                        object value;
                        try
                        {
                            value = json.Value(name, 0);
                        }
                        catch (FormatException error)
                        {
                            // A fault within an event: refused at the line where it starts.
                            string why = error.Message;
                            throw Refuse(name, line, why.Substring(why.IndexOf(": ", name.Length, StringComparison.Ordinal) + 2));
                        }
                        var fields = value as Dictionary<string, object>;
                        if (fields == null)
                        {
                            throw Refuse(name, line, "an event that is not a JSON object");
                        }
                        object phase, eventName, args, stamp;
                        fields.TryGetValue("ph", out phase);
                        fields.TryGetValue("name", out eventName);
                        fields.TryGetValue("args", out args);
                        fields.TryGetValue("ts", out stamp);
                        string track = eventName as string;
                        string key = track == KespRecordingFormat.ScoreTrack ? KespRecordingFormat.ScoreColumn
                                     : track == KespRecordingFormat.TemperatureTrack
                                         ? KespRecordingFormat.TemperatureColumn
                                     : track == KespRecordingFormat.LimitTrack ? KespRecordingFormat.LimitColumn
                                     : track == KespRecordingFormat.PlatformTrack
                                         ? KespRecordingFormat.PlatformHeadroomColumn
                                         : null;
                        if ((phase as string) != "C" || key == null)
                        {
                            continue;  // the process's name, another tool's counters
                        }
                        var stampNumber = stamp as Json.Number;
                        if (stampNumber == null)
                        {
                            throw Refuse(name, line, "a counter event without a number as its time stamp \"ts\"");
                        }
                        if (stampNumber.Text.StartsWith("-", StringComparison.Ordinal))
                        {
                            throw Refuse(name, line, "a negative time stamp");
                        }
                        long timeNanos = Time(stampNumber.Text, 1000, "time stamp", "microsecond",
                                              "9223372036854775.807 us", name, line);
                        object reading = null;
                        var argFields = args as Dictionary<string, object>;
                        bool platform = track == KespRecordingFormat.PlatformTrack;
                        object platformStatus = null;
                        bool hasReading = argFields != null && argFields.TryGetValue(key, out reading);
                        bool hasPlatformStatus = platform && argFields != null &&
                                                 argFields.TryGetValue(KespRecordingFormat.PlatformStatusColumn,
                                                                       out platformStatus);
                        if (platform && !hasReading && !hasPlatformStatus)
                        {
                            throw Refuse(name, line, "a \"" + track + "\" event without its \"" + key + "\" or its \"" +
                                                     KespRecordingFormat.PlatformStatusColumn + "\"");
                        }
                        if (!platform && !hasReading)
                        {
                            throw Refuse(name, line, "a \"" + eventName + "\" event without its \"" + key + "\"");
                        }
                        string number = reading is Json.Number ? ((Json.Number)reading).Text : "";
                        if (!gathering || timeNanos != ts)
                        {
                            if (gathering)
                            {
                                AddRow(rows, row, name, sampleLine);
                            }
                            gathering = true;
                            ts = timeNanos;
                            sampleLine = line;
                            row = new Row
                            {
                                TimeNanos = timeNanos,
                                SecondsLeftNanos = -1,
                                Source = -1,
                                Sensor = new Entry { Kind = EntryKind.Missing },
                                Limit = new Entry { Kind = EntryKind.Missing },
                            };
                        }
                        if (key == KespRecordingFormat.ScoreColumn)
                        {
                            row.HasScore = true;
                            row.Score = ScoreOf(number, name, line);
                            // The status beside the score, in traces that have it.
                            object recorded;
                            if (argFields.TryGetValue(KespRecordingFormat.StatusColumn, out recorded))
                            {
                                long code;
                                string written = recorded is Json.Number ? ((Json.Number)recorded).Text : "";
                                row.HasStatus = true;
                                row.Status = RecordedStatus(Integer(written, out code) && code < int.MaxValue ? (int)code : -1,
                                                            written, name, line);
                            }
                            object left;
                            if (argFields.TryGetValue(KespRecordingFormat.SecondsLeftColumn, out left))
                            {
                                row.SecondsLeftNanos = SecondsLeft(left is Json.Number ? ((Json.Number)left).Text : "",
                                                                   name, line);
                            }
                            object source;
                            if (argFields.TryGetValue(KespRecordingFormat.SourceColumn, out source))
                            {
                                long code;
                                string written = source is Json.Number ? ((Json.Number)source).Text : "";
                                row.Source = RecordedSource(Integer(written, out code) && code >= 0 && code < int.MaxValue ? (int)code : -1,
                                                            name, line);
                            }
                            continue;
                        }
                        if (platform)
                        {
                            if (hasReading)
                            {
                                // A string is no number, whatever it holds.
                                row.PlatformHeadroom = PlatformHeadroomOf(number.Length > 0 ? number : "\"", name, line);
                            }
                            if (hasPlatformStatus)
                            {
                                row.HasPlatformStatus = true;
                                row.PlatformStatus = PlatformStatusOf(
                                    platformStatus is Json.Number ? ((Json.Number)platformStatus).Text : "", name, line);
                            }
                            continue;
                        }
                        long integer;
                        if (!Integer(number, out integer))
                        {
                            throw Refuse(name, line, "the " + key + " is not an integer within 64 bits");
                        }
                        if (key == KespRecordingFormat.TemperatureColumn)
                        {
                            row.Sensor = ValueEntry(integer);
                        }
                        else
                        {
                            row.Limit = ValueEntry(integer);
                        }
                    } while (json.Take(','));
                    json.Expect(']', name);
                }
                json.ExpectEnd(name);
            }
            catch (Json.KeyTwice)
            {
                throw Refuse(name, eventLine, "an object with a key twice");
            }
            catch (Json.CutOff)
            {
                // A trace cut off, by a reboot say: the last sample may have
                // lost events, and the ones before it are all there is.
                gathering = false;
            }
            if (gathering)
            {
                AddRow(rows, row, name, sampleLine);
            }
            if (rows.Count == 0)
            {
                throw Refuse(name, 0, "a trace without a whole sample of kesp-probe's");
            }
            return rows;
        }

        // Just enough JSON for trace events: objects as dictionaries, numbers
        // as doubles, strings; arrays and literals are read and dropped.
        private sealed class Json
        {
            internal sealed class CutOff : Exception
            {
            }

            // An object that names a key twice, which no reader gives a meaning.
            internal sealed class KeyTwice : Exception
            {
            }

            // A number as it is written: the time stamps and the readings are
            // read from it exactly, never through a double.
            internal sealed class Number
            {
                internal string Text;
            }

            private static bool IsNumber(string text)
            {
                int i = text.StartsWith("-", StringComparison.Ordinal) ? 1 : 0;
                int first = i;
                while (i < text.Length && text[i] >= '0' && text[i] <= '9')
                {
                    i++;
                }
                if (i == first || (text[first] == '0' && i - first > 1))
                {
                    return false;  // JSON writes no leading zero
                }
                if (i < text.Length && text[i] == '.')
                {
                    first = ++i;
                    while (i < text.Length && text[i] >= '0' && text[i] <= '9')
                    {
                        i++;
                    }
                    if (i == first)
                    {
                        return false;
                    }
                }
                if (i < text.Length && (text[i] == 'e' || text[i] == 'E'))
                {
                    i++;
                    if (i < text.Length && (text[i] == '+' || text[i] == '-'))
                    {
                        i++;
                    }
                    first = i;
                    while (i < text.Length && text[i] >= '0' && text[i] <= '9')
                    {
                        i++;
                    }
                    if (i == first)
                    {
                        return false;
                    }
                }
                return i == text.Length;
            }

            private const int MaxDepth = 32;
            private readonly string text;
            private int at;
            private int line = 1;

            internal Json(string text)
            {
                this.text = text;
            }

            internal int Line
            {
                get
                {
                    SkipSpace();
                    return line;
                }
            }

            private void SkipSpace()
            {
                while (at < text.Length && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
                {
                    line += text[at] == '\n' ? 1 : 0;
                    at++;
                }
            }

            internal bool Take(char c)
            {
                SkipSpace();
                if (at >= text.Length)
                {
                    throw new CutOff();
                }
                if (text[at] != c)
                {
                    return false;
                }
                at++;
                return true;
            }

            internal void Expect(char c, string name)
            {
                if (!Take(c))
                {
                    throw Refuse(name, line, "not JSON (a '" + c + "' expected)");
                }
            }

            internal object Value(string name, int depth)
            {
                if (depth > MaxDepth)
                {
                    throw Refuse(name, line, "not JSON (nested too deep)");
                }
                if (Take('{'))
                {
                    var members = new Dictionary<string, object>();
                    if (Take('}'))
                    {
                        return members;
                    }
                    bool twice = false;
                    do
                    {
                        SkipSpace();
                        string key = String(name);
                        Expect(':', name);
                        twice |= members.ContainsKey(key);
                        members[key] = Value(name, depth + 1);
                    } while (Take(','));
                    Expect('}', name);
                    if (twice)
                    {
                        throw new KeyTwice();  // once the object is whole: a cut-off one is no fault
                    }
                    return members;
                }
                if (Take('['))
                {
                    if (!Take(']'))
                    {
                        do
                        {
                            Value(name, depth + 1);
                        } while (Take(','));
                        Expect(']', name);
                    }
                    return null;
                }
                if (text[at] == '"')
                {
                    return String(name);
                }
                foreach (string word in new[] { "true", "false", "null" })
                {
                    if (string.CompareOrdinal(text, at, word, 0, word.Length) == 0)
                    {
                        at += word.Length;
                        return null;
                    }
                    if (text.Length - at < word.Length && string.CompareOrdinal(text, at, word, 0, text.Length - at) == 0)
                    {
                        throw new CutOff();
                    }
                }
                int start = at;
                while (at < text.Length && "+-0123456789.eE".IndexOf(text[at]) >= 0)
                {
                    at++;
                }
                if (at == text.Length)
                {
                    throw new CutOff();  // a number may go on in what was cut off
                }
                string written = text.Substring(start, at - start);
                if (!IsNumber(written))
                {
                    throw Refuse(name, line, "not JSON");
                }
                CheckFieldSize(written.Length, name, line);
                return new Number { Text = written };
            }

            // A string as it is written between its quotes, escapes not
            // decoded: no name the probe writes holds one, so a string that
            // does is none of its names. An escape must still be one of JSON's.
            private string String(string name)
            {
                if (at >= text.Length)
                {
                    throw new CutOff();
                }
                if (text[at] != '"')
                {
                    throw Refuse(name, line, "not JSON (a string expected)");
                }
                at++;
                var result = new StringBuilder();
                int bytes = 0;
                while (true)
                {
                    if (at >= text.Length)
                    {
                        throw new CutOff();
                    }
                    char c = text[at++];
                    if (c == '"')
                    {
                        return result.ToString();
                    }
                    result.Append(c);
                    bytes += Utf8Bytes(c);
                    if (c == '\\')
                    {
                        bytes += Escape(result, name);
                    }
                    else if (c == '\n')
                    {
                        line++;
                    }
                    CheckFieldSize(bytes, name, line);
                }
            }

            // The rest of an escape, kept in `result`: its bytes.
            private int Escape(StringBuilder result, string name)
            {
                if (at >= text.Length)
                {
                    throw new CutOff();
                }
                char code = text[at++];
                result.Append(code);
                if (code != 'u')
                {
                    if ("\"\\/bfnrt".IndexOf(code) < 0)
                    {
                        throw Refuse(name, line, "not JSON (an escape JSON has not)");
                    }
                    return 1;
                }
                for (int i = 0; i < 4; i++)
                {
                    if (at >= text.Length)
                    {
                        throw new CutOff();
                    }
                    if ("0123456789abcdefABCDEF".IndexOf(text[at]) < 0)
                    {
                        throw Refuse(name, line, "not JSON (an escape JSON has not)");
                    }
                    result.Append(text[at++]);
                }
                return 5;
            }

            // After the array: white space alone, else refused.
            internal void ExpectEnd(string name)
            {
                SkipSpace();
                if (at < text.Length)
                {
                    throw Refuse(name, line, "not JSON (text after the array)");
                }
            }
        }
    }
}
