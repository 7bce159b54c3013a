// SPDX-License-Identifier: Apache-2.0
namespace Dev.KespApi
{
    // KespStatus and KespEntry, the library's, are generated from kesp_read.h
    // (KespReadApi.cs, in the packed package); KespStatus.NotLoaded also
    // stands for the Editor or a desktop player with no replay running.

    // One reading: of the driver's two entries (Kesp.Read()), or of whichever
    // source answers (KespSources.Read()). A plain value, so that a caller
    // reading every frame allocates nothing.
    public struct KespReading
    {
        // A reading of the driver: its source Driver for a Reading, else None,
        // and no platform status or headroom.
        public KespReading(KespStatus status, KespEntry entry, int error, int temperature, int limit,
                           int headroom, int score, long timeNanos)
            : this(status, entry, error, temperature, limit, headroom, score, timeNanos,
                   status == KespStatus.Reading ? KespSource.Driver : KespSource.None,
                   KespLayout.PlatformStatusNone, double.NaN)
        {
        }

        public KespReading(KespStatus status, KespEntry entry, int error, int temperature, int limit,
                           int headroom, int score, long timeNanos, KespSource source, int platformStatus,
                           double platformHeadroom)
        {
            Source = source;
            PlatformStatus = platformStatus;
            PlatformHeadroom = platformHeadroom;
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

        // Which source gave the reading. For a platform source Temperature and
        // Limit are on the platform's scale (the limit 30000 at its SEVERE
        // threshold), and the score is the skin's headroom to SEVERE, not the
        // CPU's to its limit.
        public KespSource Source { get; }
        // The platform's thermal status as last asked (-1 to 6), else -2.
        public int PlatformStatus { get; }
        // The platform's raw headroom as last asked (1.0 at SEVERE), else NaN.
        public double PlatformHeadroom { get; }

        public bool IsReading => Status == KespStatus.Reading;

        internal static KespReading NotLoaded => new KespReading(KespStatus.NotLoaded, KespEntry.None,
                                                                 0, 0, 0, 0, 0, 0);

        // For logs, as in "Reading score=5 temperature=45000 limit=85000
        // headroom=40000 time=123456789", a failure with its entry and errno.
        public override string ToString()
        {
            string why = IsReading ? " score=" + Score
                         : Entry == KespEntry.None ? ""
                         : " entry=" + Entry + (Error != 0 ? " error=" + Error : "");
            // A driver's reading reads as it always has; another source's says which.
            string source = Source == KespSource.Driver || Source == KespSource.None ? "" : " source=" + Source;
            string platform = (PlatformStatus != KespLayout.PlatformStatusNone ? " platform_status=" + PlatformStatus : "") +
                              (double.IsNaN(PlatformHeadroom) ? ""
                               : " platform_headroom=" +
                                 PlatformHeadroom.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
            return Status + why + " temperature=" + Temperature + " limit=" + Limit + " headroom=" + Headroom +
                   " time=" + TimeNanos + source + platform;
        }
    }
}
