namespace Dev.Kesp
{
    // Why there is, or is not, a reading. The values are the library's own
    // (kesp_read.h), fixed for good; later versions only add new ones, which
    // this version reads as no reading.
    public enum KespStatus
    {
        // Both entries gave a reading of zero or more.
        Reading = 0,
        // An entry does not exist (ENOENT, ENOTDIR).
        Missing = 1,
        // The process may not open an entry: permissions or a security
        // policy (EACCES, EPERM).
        Refused = 2,
        // An entry's open failed for another reason; Error says which.
        Unopenable = 3,
        // An entry opened but could not be read; Error says which.
        Unreadable = 4,
        // An entry's text holds no reading of its format.
        NoNumber = 5,
        // An entry's reading does not fit a signed 32-bit integer.
        OutOfRange = 6,
        // An entry's reading is below zero: the driver's "unavailable".
        Negative = 7,
        // The library refused the call's arguments (not met through this API).
        Invalid = 8,
        // No library to ask: libkesp_read.so is not in the player, is older
        // than this package, or this is the Editor or a desktop player with
        // no replay running.
        NotLoaded = 9,
    }

    // Which entry a status concerns.
    public enum KespEntry
    {
        None = 0,
        // The CPU temperature's entry.
        Sensor = 1,
        // The thermal limits' entry.
        Limit = 2,
    }

    // One reading of both entries: a plain value, so that a caller reading
    // every frame allocates nothing.
    public struct KespReading
    {
        public KespReading(KespStatus status, KespEntry entry, int error, int temperature, int limit,
                           int headroom, int score, long timeNanos)
        {
            Status = status;
            Entry = entry;
            Error = error;
            Temperature = temperature;
            Limit = limit;
            Headroom = headroom;
            Score = score;
            TimeNanos = timeNanos;
        }

        public KespStatus Status { get; }
        // The first entry (the sensor first) whose own status is not a
        // reading; None for a reading.
        public KespEntry Entry { get; }
        // The errno of the failed open or read (Missing, Refused, Unopenable,
        // Unreadable), else 0.
        public int Error { get; }
        // The sensor's reading when it has one (negative ones too), in the
        // driver's unit (millidegrees Celsius on the devices kesp targets), else 0.
        public int Temperature { get; }
        // The limit entry's reading likewise, else 0.
        public int Limit { get; }
        // Limit minus temperature for a reading, else 0.
        public int Headroom { get; }
        // What Kesp.Score() gives for these entries: -2 to 9 for a reading, else 0.
        public int Score { get; }
        // When the temperature was taken, in nanoseconds of the monotonic
        // clock (the library's CLOCK_MONOTONIC; a replay's clock in the Editor).
        public long TimeNanos { get; }

        public bool IsReading => Status == KespStatus.Reading;

        internal static KespReading NotLoaded => new KespReading(KespStatus.NotLoaded, KespEntry.None,
                                                                 0, 0, 0, 0, 0, 0);

        public override string ToString()
        {
            return IsReading
                ? $"score {Score} (temperature {Temperature}, limit {Limit}) at {TimeNanos} ns"
                : $"{Status} ({Entry}, error {Error}) at {TimeNanos} ns";
        }
    }
}
