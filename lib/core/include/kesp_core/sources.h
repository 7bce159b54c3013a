// SPDX-License-Identifier: Apache-2.0
// A reading from whichever source answers: the driver's entries, else the
// platform's thermal API, else a thermal zone the caller opted in to. The
// state is the caller's; any number of threads read one state at once,
// with lock-free atomics only: one of them at a time, at most once a
// period, asks the platform and keeps its answer for the others.
#ifndef KESP_CORE_SOURCES_H
#define KESP_CORE_SOURCES_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kesp_core/platform.h"
#include "kesp_core/reading.h"

namespace kesp {

enum class Source : std::uint8_t { none, driver, platform_headroom, platform_status, zone };

// Why a source other than the driver gave no reading.
enum class SourceStatus : std::uint8_t {
  reading,
  missing,       // no such library, call or zone: `error` ENOENT or ENOSYS
  refused,       // the zone's file may not be opened
  unopenable,    // the zone's file failed to open otherwise
  unreadable,    // the platform's status is its ERROR (EIO), or the zone's read failed
  no_number,     // no headroom (NaN) and nothing kept; a zone's text without a number
  out_of_range,  // a headroom below 0, infinite or above kPlatformHeadroomMax; a status
                 // outside the platform's; a zone's number past 32 bits
  negative,      // a zone's temperature below zero: kept in `temperature`
  not_ready,     // the platform's manager is null: its service is not ready (EAGAIN)
};

enum class SourceEntry : std::uint8_t { platform, zone };

// An entry's status as a source's: the same reason under the same name.
SourceStatus source_status(EntryStatus status);

// Which sources a state reads (the header's flags).
inline constexpr std::uint32_t kSourceDriver = 1;
inline constexpr std::uint32_t kSourcePlatform = 2;
inline constexpr std::uint32_t kSourceZone = 4;

// How often the platform is asked, and the driver tried again once absent.
inline constexpr std::int64_t kSourcesPeriodNs = 1000000000;
inline constexpr std::int64_t kSourcesRetryNs = 1000000000;
// For how long a headroom is kept when the platform answers NaN: about as
// long as the platform's service keeps its own samples without a call.
inline constexpr std::int64_t kHeadroomKeptNs = 10000000000;

// The longest zone type a state matches, and the longest path to a zone's
// temperature it keeps.
inline constexpr std::size_t kZoneTypeMax = 64;
inline constexpr std::size_t kZonePathMax = 160;
// Zones are numbered from 0; no device has near this many.
inline constexpr int kZonesMax = 256;
inline constexpr char kThermalZoneRoot[] = "/sys/class/thermal";

// What a state reads, beside its flags: where the driver's entries and the
// zones are (the fixed paths, or a test's), the zone's type and limit.
struct SourcesSetup {
  std::uint32_t flags;
  const char* sensor_path;  // kept by pointer: it must outlive the state
  const char* limit_path;
  const char* zone_root;  // read at begin only
  const char* zone_type;
  std::int32_t zone_limit;
};

// One answer of the platform or the zone, packed into one word so that a
// reader takes it whole with one atomic load.
struct SourceAnswer {
  Source source;
  SourceStatus status;
  SourceEntry entry;
  std::int32_t error;
  std::int32_t platform_status;  // -1 to 6, else kPlatformStatusNotAsked
  float headroom;                // the platform's, NaN if none
  std::int32_t temperature;      // the zone's, its value kept for `negative`
};

std::uint64_t pack_answer(const SourceAnswer& answer);
SourceAnswer unpack_answer(std::uint64_t word);

struct SourcesState {
  std::uint32_t magic;  // kSourcesMagic from begin to end
  std::uint32_t flags;
  // When the driver is next tried, once found absent.
  std::atomic<std::int64_t> driver_due_ns;
  // When the platform is next asked; the lowest bit set while one reader
  // asks. Its compare-and-swap elects the one reader that asks, and its
  // release at the end publishes what that reader kept to the next one.
  std::atomic<std::int64_t> ask_due_ns;
  std::atomic<std::uint64_t> answer;  // the latest answer, packed
  // The asking reader's alone, one at a time.
  void* manager;
  std::uint64_t kept_headroom;  // the latest answer with a headroom, packed; 0 if none
  std::int64_t kept_ns;         // when it was asked
  PlatformCalls calls;
  const char* sensor_path;
  const char* limit_path;
  std::int32_t zone_limit;
  char zone_path[kZonePathMax];  // the zone's temperature file; empty if none matched
};

static_assert(std::atomic<std::int64_t>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "a read takes no lock");

inline constexpr std::uint32_t kSourcesMagic = 0x6b737231;  // "ksr1"

// What a read gives: the driver's reading, or another source's answer
// (or the reason none answered) at `time_ns`.
struct SourceReading {
  bool invalid;      // the state was not begun, or has ended
  bool from_driver;  // `driver` holds the reading or its failure
  Reading driver;
  SourceAnswer answer;
  std::int32_t limit;  // the limit `answer` is scored against
  std::int64_t time_ns;
};

// Begins a state at `now_ns` with these calls (load_platform()'s, or a
// test's), and asks the platform or the zone once, so that every read has
// an answer to give. May open files, and make the platform's calls.
void sources_begin(SourcesState* state, const SourcesSetup& setup, const PlatformCalls& calls,
                   std::int64_t now_ns);

// A headroom in place of the platform's call where it has none (API 30).
using HeadroomHook = float (*)(void* context, std::int32_t forecast_seconds);

// A reading at `now_ns`. No allocation, no lock; the platform's calls, or
// the zone's file, at most once per kSourcesPeriodNs per state.
SourceReading sources_read(SourcesState* state, std::int64_t now_ns, HeadroomHook hook,
                           void* context);

// Releases the manager and the library. A second end is nothing; it must
// not run while another thread reads.
void sources_end(SourcesState* state);

// The zone whose type starts with `type` under `root`
// (<root>/thermal_zone<N>/type), as the path of its temperature file
// written into `path`, or false with `path` empty. Plain system calls.
bool find_zone(const char* root, const char* type, char (&path)[kZonePathMax]);

}  // namespace kesp

#endif  // KESP_CORE_SOURCES_H
