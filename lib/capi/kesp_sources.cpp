// SPDX-License-Identifier: Apache-2.0
// libkesp_read.so's sources under the C names of kesp_read.h: the core's
// state in the room the header gives it, the platform's calls loaded from
// libandroid.so, the clock read here so that the core can be given another.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "aligned_pointer.h"
#include "c_reading.h"
#include "kesp_core/clock.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/platform.h"
#include "kesp_core/sources.h"
#include "kesp_read.h"

namespace {

static_assert(sizeof(kesp_sources) == KESP_SOURCES_SIZE_V1, "the state's layout is fixed");
static_assert(offsetof(kesp_sources, state) == 8, "the state's layout is fixed");
// kesp_sources_init() builds the core's state in place inside an array of 64-bit words, so both
// its size and its alignment have to fit there.
static_assert(sizeof(kesp::SourcesState) <= sizeof(kesp_sources::state) &&
                  alignof(kesp::SourcesState) <= alignof(std::uint64_t),
              "the core's state fits the room the header gives it");
// The caller's flags reach the core through a plain cast, with no mapping, so each bit must mean
// the same on both sides.
static_assert(KESP_SOURCES_DRIVER == kesp::kSourceDriver &&
                  KESP_SOURCES_PLATFORM == kesp::kSourcePlatform &&
                  KESP_SOURCES_ZONE == kesp::kSourceZone,
              "the header's flags are the core's");

constexpr std::int32_t kAllFlags = KESP_SOURCES_DRIVER | KESP_SOURCES_PLATFORM | KESP_SOURCES_ZONE;

// Call it only after is_sources() has said yes or the state has been built. The launder is needed
// because the object was created in storage declared as integers.
kesp::SourcesState* state_of(kesp_sources* sources) {
  return std::launder(reinterpret_cast<kesp::SourcesState*>(sources->state));
}

// The order matters: alignment before the size field is read, the size before the state is. The
// magic is copied out as bytes, so nothing is assumed to live there yet.
bool is_sources(const kesp_sources* sources) {
  if (!kesp::is_aligned(sources) || !kesp::size_taken(sources->size, KESP_SOURCES_SIZE_V1)) {
    return false;
  }
  std::uint32_t magic = 0;
  std::memcpy(&magic, sources->state, sizeof magic);  // SourcesState begins with it
  return magic == kesp::kSourcesMagic;
}

// Looks at no more than kZoneTypeMax + 1 bytes: a name of exactly kZoneTypeMax characters still
// has its terminator in reach, one character more is refused. A terminator in the first place
// means an empty name, refused too.
bool zone_type_taken(const char* zone_type) {
  if (zone_type == nullptr) {
    return false;
  }
  // Bounded: a type without its terminator within the bound is refused.
  const void* const end = std::memchr(zone_type, '\0', kesp::kZoneTypeMax + 1);
  return end != nullptr && end != zone_type;
}

}  // namespace

// Success is KESP_STATUS_READING although nothing has been read yet. Every argument is checked
// before the first write, so a refused call leaves the struct as it was.
extern "C" std::int32_t kesp_sources_init(kesp_sources* sources, std::size_t size,
                                          std::int32_t flags, const char* zone_type,
                                          std::int32_t zone_limit) {
  const bool zone = (flags & KESP_SOURCES_ZONE) != 0;
  // Zero or less refuses both an empty choice of sources and a set sign bit; unknown bits are
  // refused next. The zone's name and limit are checked only when the zone is asked for, and a
  // limit of 0 is accepted.
  if (!kesp::is_aligned(sources) || !kesp::size_taken(size, KESP_SOURCES_SIZE_V1) || flags <= 0 ||
      (flags & ~kAllFlags) != 0 || (zone && (!zone_type_taken(zone_type) || zone_limit < 0))) {
    return KESP_STATUS_INVALID;
  }
  // Loading the platform's library may change errno, so the caller's value is put back before
  // returning.
  const int caller_errno = errno;
  std::memset(sources, 0, size);
  sources->size = static_cast<std::uint32_t>(size);
  sources->flags = flags;
  // ENOSYS stands as the load error when the platform is not asked for; load_platform() replaces
  // the whole struct, this field included.
  kesp::PlatformCalls calls{};
  calls.load_error = ENOSYS;
  if ((flags & KESP_SOURCES_PLATFORM) != 0) {
    calls = kesp::load_platform();
  }
  const kesp::SourcesSetup setup{static_cast<std::uint32_t>(flags),
                                 kesp::kSensorPath,
                                 kesp::kLimitPath,
                                 kesp::kThermalZoneRoot,
                                 zone ? zone_type : nullptr,
                                 zone_limit};
  // The placement new starts the lifetime that state_of() relies on in every later call.
  kesp::sources_begin(new (sources->state) kesp::SourcesState, setup, calls, kesp::monotonic_ns());
  errno = caller_errno;
  return KESP_STATUS_READING;
}

// The caller's reading is written only at the end, so a refused call or an invalid read leaves it
// untouched. The hook may be null, as kesp_sources_read() passes it.
extern "C" std::int32_t kesp_sources_read_hooked(kesp_sources* sources, kesp_reading* reading,
                                                 std::size_t size, kesp_headroom_hook hook,
                                                 void* context) {
  if (reading == nullptr || !kesp::size_taken(size, KESP_READING_SIZE_V1) || !is_sources(sources)) {
    return KESP_STATUS_INVALID;
  }
  const int caller_errno = errno;
  const kesp::SourceReading read =
      kesp::sources_read(state_of(sources), kesp::monotonic_ns(), hook, context);
  errno = caller_errno;
  if (read.invalid) {
    return KESP_STATUS_INVALID;
  }
  const kesp_reading filled = kesp::c_source_reading(read);
  kesp::give_reading(filled, reading, size);
  return filled.status;
}

extern "C" std::int32_t kesp_sources_read(kesp_sources* sources, kesp_reading* reading,
                                          std::size_t size) {
  return kesp_sources_read_hooked(sources, reading, size, nullptr, nullptr);
}

// A null, misaligned or unrecognised struct is ignored, as there is no result to report it with.
extern "C" void kesp_sources_close(kesp_sources* sources) {
  if (!is_sources(sources)) {
    return;
  }
  const int caller_errno = errno;
  kesp::sources_end(state_of(sources));
  errno = caller_errno;
}

extern "C" std::int32_t kesp_available(void) {
  // Left unset because the init zeroes it. When the init refuses, it has loaded nothing, so no
  // close is due.
  kesp_sources sources;
  if (kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, nullptr, 0) !=
      KESP_STATUS_READING) {
    return KESP_SOURCE_NONE;
  }
  // Zeroed so that a read which fills nothing leaves the source at KESP_SOURCE_NONE, and the
  // answer is then none whatever the status holds.
  kesp_reading reading{};
  (void)kesp_sources_read(&sources, &reading, sizeof reading);
  kesp_sources_close(&sources);
  return reading.status == KESP_STATUS_READING ? reading.source : KESP_SOURCE_NONE;
}
