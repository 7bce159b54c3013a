// SPDX-License-Identifier: Apache-2.0
// A port of lib/core/platform_scale.cpp, held to tests/unit/platform/platform_vectors.csv.
namespace Dev.KespApi
{
    // The platform's answers as a reading, where the library reads them so
    // on a device: a headroom h (1.0 at the platform's SEVERE threshold) is
    // the temperature h * PlatformScale rounded against the limit
    // PlatformScale, and a status alone stands for a fixed temperature of
    // the same scale; both are scored through the driver's bands. A score
    // of the platform is the skin's headroom to SEVERE, not the CPU's. The
    // Editor's port of the library's mapping, held to the vectors the C
    // code writes (tests/unit/platform/platform_vectors.csv).
    public static class KespPlatformScale
    {
        // The highest headroom read as one: above it is a fault, not a state.
        private const double HeadroomMax = 10.0;

        // The reading of a platform headroom at timeNanos: a Reading of the
        // source PlatformHeadroom, or null for NaN or one out of 0 to 10.
        public static KespReading? FromHeadroom(float headroom, int platformStatus, long timeNanos)
        {
            if (float.IsNaN(headroom) || headroom < 0 || headroom > HeadroomMax)
            {
                return null;
            }
            int temperature = (int)((double)headroom * KespLayout.PlatformScale + 0.5);
            return Scored(temperature, KespSource.PlatformHeadroom, platformStatus, headroom, timeNanos);
        }

        // The reading of a platform status alone (0, NONE, to 6, SHUTDOWN),
        // of the source PlatformStatus, or null for any other status.
        public static KespReading? FromStatus(int platformStatus, long timeNanos)
        {
            int[] table = KespLayout.PlatformStatusTemperatures;
            if (platformStatus < 0 || platformStatus >= table.Length)
            {
                return null;
            }
            return Scored(table[platformStatus], KespSource.PlatformStatus, platformStatus, double.NaN, timeNanos);
        }

        private static KespReading Scored(int temperature, KespSource source, int platformStatus,
                                          double platformHeadroom, long timeNanos)
        {
            int headroom = KespLayout.PlatformScale - temperature;
            return new KespReading(KespStatus.Reading, KespEntry.None, 0, temperature, KespLayout.PlatformScale,
                                   headroom, KespBands.Score(headroom), timeNanos, source, platformStatus,
                                   platformHeadroom);
        }
    }
}
