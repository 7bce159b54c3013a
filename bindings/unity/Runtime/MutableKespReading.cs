// SPDX-License-Identifier: Apache-2.0
namespace Dev.KespApi
{
    // A reading the caller keeps, filled again by each Kesp.Read(into); its
    // properties mean what KespReading's do. Like any plain mutable object,
    // one per thread, or hand ToReading()'s copy to other threads.
    public sealed class MutableKespReading
    {
        private KespReading reading = KespReading.NotLoaded;

        // Status NotLoaded and every number 0 until the first Kesp.Read(into).
        public KespStatus Status => reading.Status;
        public KespEntry Entry => reading.Entry;
        public int Error => reading.Error;
        public int Temperature => reading.Temperature;
        public int Limit => reading.Limit;
        public int Headroom => reading.Headroom;
        public int Score => reading.Score;
        public long TimeNanos => reading.TimeNanos;
        public KespSource Source => reading.Source;
        public int PlatformStatus => reading.PlatformStatus;
        public double PlatformHeadroom => reading.PlatformHeadroom;
        public bool IsReading => reading.IsReading;

        // The reading as it is now, as a value of its own.
        public KespReading ToReading()
        {
            return reading;
        }

        internal void Set(KespReading value)
        {
            reading = value;
        }

        public override string ToString()
        {
            return reading.ToString();
        }
    }
}
