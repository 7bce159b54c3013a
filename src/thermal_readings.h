// The two readings of the thermal driver. Both are in the driver's unit; a
// negative reading means the value is unavailable.
#ifndef KESP_SRC_THERMAL_READINGS_H
#define KESP_SRC_THERMAL_READINGS_H

#include <cstdint>

// The CPU temperature, or -1 when the sensor entry cannot be opened (after a
// diagnostic on standard error) or does not hold a reading.
std::int32_t read_cpu_temperature();

// False, after a diagnostic on standard error, when the thermal-limit entry
// cannot be opened. Otherwise true, with the current limit in *limit, or -1
// there when the entry does not hold five readings.
bool read_thermal_limit(std::int32_t* limit);

#endif  // KESP_SRC_THERMAL_READINGS_H
