// SPDX-License-Identifier: Apache-2.0
// The C# port of its order (driver, then platform): SourcesReadingOfRow() in
// bindings/unity/Runtime/KespRecording.cs (the Unity Editor's), held to
// tests/unit/sources/available_vectors.csv; a change here is made there too.
// The sources' rules: the driver first, read on every call unless found
// absent; else the answer the platform or the zone gave last, which one
// reader at a time refreshes once a period while the others read it as it
// stands. Everything a reader shares is one of three atomic words.
#include "kesp_core/sources.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "kesp_core/c_function_calls.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/platform.h"
#include "kesp_core/reading.h"

namespace kesp {
namespace {

constexpr float kNoHeadroom = std::numeric_limits<float>::quiet_NaN();
constexpr std::uint64_t kErrorMax = 0xffff;

// A due time that is free (its lowest bit clear) and not before `at`.
constexpr std::int64_t free_due(std::int64_t at) { return (at + 1) & ~std::int64_t{1}; }

SourceAnswer failure(SourceStatus status, SourceEntry entry, std::int32_t error) {
  return {Source::none, status, entry, error, kPlatformStatusNotAsked, kNoHeadroom, 0};
}

bool is_platform_status(int status) {
  return status >= kPlatformStatusNone && status <= kPlatformStatusShutdown;
}

// The platform's answer now: its headroom where it gives one (or the hook
// does, where it has no such call), else a headroom kept from the last
// kHeadroomKeptNs, else its status alone. The manager is acquired here
// when the state has none yet, so that a service that was not ready is
// asked again at the next ask.
KESP_CALLS_C_FUNCTIONS SourceAnswer ask_platform(SourcesState* state, std::int64_t now_ns,
                                                 HeadroomHook hook, void* context) {
  const PlatformCalls& calls = state->calls;
  if (calls.load_error != 0) {
    return failure(SourceStatus::missing, SourceEntry::platform, calls.load_error);
  }
  if (state->manager == nullptr) {
    state->manager = calls.acquire_manager();
    if (state->manager == nullptr) {
      return failure(SourceStatus::not_ready, SourceEntry::platform, EAGAIN);
    }
  }
  const int status = calls.thermal_status(state->manager);
  const bool has_headroom = calls.headroom != nullptr || hook != nullptr;
  float headroom = kNoHeadroom;
  if (calls.headroom != nullptr) {
    headroom = calls.headroom(state->manager, 0);
  } else if (hook != nullptr) {
    headroom = hook(context, 0);
  }
  SourceAnswer answer = failure(SourceStatus::reading, SourceEntry::platform, 0);
  answer.platform_status = status >= kPlatformStatusError && status <= kPlatformStatusShutdown
                               ? status
                               : kPlatformStatusError;
  answer.headroom = headroom;
  if (headroom == headroom) {  // not NaN
    if (!platform_headroom_in_range(headroom)) {
      answer.status = SourceStatus::out_of_range;
      return answer;
    }
    answer.source = Source::platform_headroom;
    state->kept_headroom = pack_answer(answer);
    state->kept_ns = now_ns;
    return answer;
  }
  if (state->kept_headroom != 0 && now_ns - state->kept_ns <= kHeadroomKeptNs) {
    SourceAnswer kept = unpack_answer(state->kept_headroom);
    kept.platform_status = answer.platform_status;
    return kept;
  }
  if (is_platform_status(status)) {
    answer.source = Source::platform_status;
    return answer;
  }
  if (has_headroom) {
    answer.status = SourceStatus::no_number;
  } else if (status == kPlatformStatusError) {
    answer.status = SourceStatus::unreadable;
    answer.error = EIO;
  } else {
    answer.status = SourceStatus::out_of_range;  // a status this version does not know
  }
  return answer;
}

SourceAnswer ask_zone(const SourcesState* state) {
  if (state->zone_path[0] == '\0') {
    return failure(SourceStatus::missing, SourceEntry::zone, ENOENT);
  }
  const EntryReading zone = read_entry(state->zone_path, 1);
  SourceAnswer answer = failure(source_status(zone.status), SourceEntry::zone, zone.error);
  answer.temperature = zone.value;
  if (answer.status == SourceStatus::reading) {
    answer.source = Source::zone;
  }
  return answer;
}

// What the platform, then the zone, answer now; with neither answering,
// the reason of the last one asked.
SourceAnswer ask(SourcesState* state, std::int64_t now_ns, HeadroomHook hook, void* context) {
  SourceAnswer answer = failure(SourceStatus::missing, SourceEntry::platform, ENOSYS);
  if ((state->flags & kSourcePlatform) != 0) {
    answer = ask_platform(state, now_ns, hook, context);
  }
  if (answer.status != SourceStatus::reading && (state->flags & kSourceZone) != 0) {
    const std::int32_t platform_status = answer.platform_status;
    answer = ask_zone(state);
    answer.platform_status = platform_status;
  }
  return answer;
}

// When the ask that began at `now_ns` was over, by the clock that the calls
// name, and never before it began.
KESP_CALLS_C_FUNCTIONS std::int64_t asked_until(const SourcesState* state, std::int64_t now_ns) {
  if (state->calls.clock == nullptr) {
    return now_ns;
  }
  const std::int64_t after = state->calls.clock();
  return after > now_ns ? after : now_ns;
}

// Asks again if the period has passed and no other reader is asking: the
// reader whose compare-and-swap marks the due time busy asks, the others
// read the answer as it stands.
void ask_when_due(SourcesState* state, std::int64_t now_ns, HeadroomHook hook, void* context) {
  std::int64_t due = state->ask_due_ns.load(std::memory_order_relaxed);
  if ((due & 1) != 0 || now_ns < due) {
    return;
  }
  if (!state->ask_due_ns.compare_exchange_strong(due, due | 1, std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
    return;
  }
  state->answer.store(pack_answer(ask(state, now_ns, hook, context)), std::memory_order_release);
  state->ask_due_ns.store(free_due(asked_until(state, now_ns) + kSourcesPeriodNs),
                          std::memory_order_release);
}

}  // namespace

SourceStatus source_status(EntryStatus status) {
  switch (status) {
    case EntryStatus::reading:
      return SourceStatus::reading;
    case EntryStatus::negative:
      return SourceStatus::negative;
    case EntryStatus::missing:
      return SourceStatus::missing;
    case EntryStatus::refused:
      return SourceStatus::refused;
    case EntryStatus::unopenable:
      return SourceStatus::unopenable;
    case EntryStatus::unreadable:
      return SourceStatus::unreadable;
    case EntryStatus::no_number:
      return SourceStatus::no_number;
    case EntryStatus::out_of_range:
      return SourceStatus::out_of_range;
  }
  return SourceStatus::no_number;  // not reached: every status is named above
}

std::uint64_t pack_answer(const SourceAnswer& answer) {
  std::uint32_t payload = 0;
  if (answer.source == Source::zone || answer.entry == SourceEntry::zone) {
    std::memcpy(&payload, &answer.temperature, sizeof payload);
  } else {
    std::memcpy(&payload, &answer.headroom, sizeof payload);
  }
  const auto error = static_cast<std::uint64_t>(answer.error) & kErrorMax;
  return std::uint64_t{payload} | (std::uint64_t{static_cast<std::uint8_t>(answer.source)} << 32U) |
         (std::uint64_t{static_cast<std::uint8_t>(answer.status)} << 36U) |
         (std::uint64_t{static_cast<std::uint8_t>(answer.entry)} << 40U) |
         (static_cast<std::uint64_t>(answer.platform_status - kPlatformStatusNotAsked) << 44U) |
         (error << 48U);
}

SourceAnswer unpack_answer(std::uint64_t word) {
  SourceAnswer answer{};
  const auto payload = static_cast<std::uint32_t>(word);
  answer.source = static_cast<Source>((word >> 32U) & 0xfU);
  answer.status = static_cast<SourceStatus>((word >> 36U) & 0xfU);
  answer.entry = static_cast<SourceEntry>((word >> 40U) & 0xfU);
  answer.platform_status =
      static_cast<std::int32_t>((word >> 44U) & 0xfU) + kPlatformStatusNotAsked;
  answer.error = static_cast<std::int32_t>(word >> 48U);
  answer.headroom = kNoHeadroom;
  if (answer.source == Source::zone || answer.entry == SourceEntry::zone) {
    std::memcpy(&answer.temperature, &payload, sizeof payload);
  } else {
    std::memcpy(&answer.headroom, &payload, sizeof payload);
  }
  return answer;
}

void sources_begin(SourcesState* state, const SourcesSetup& setup, const PlatformCalls& calls,
                   std::int64_t now_ns) {
  state->magic = kSourcesMagic;
  state->flags = setup.flags;
  state->driver_due_ns.store(std::numeric_limits<std::int64_t>::min(), std::memory_order_relaxed);
  state->manager = nullptr;
  state->kept_headroom = 0;
  state->kept_ns = 0;
  state->calls = calls;
  state->sensor_path = setup.sensor_path;
  state->limit_path = setup.limit_path;
  state->zone_limit = setup.zone_limit;
  state->zone_path[0] = '\0';
  if ((setup.flags & kSourceZone) != 0) {
    (void)find_zone(setup.zone_root, setup.zone_type, state->zone_path);
  }
  state->answer.store(pack_answer(ask(state, now_ns, nullptr, nullptr)), std::memory_order_relaxed);
  state->ask_due_ns.store(free_due(asked_until(state, now_ns) + kSourcesPeriodNs),
                          std::memory_order_release);
}

SourceReading sources_read(SourcesState* state, std::int64_t now_ns, HeadroomHook hook,
                           void* context) {
  SourceReading reading{};
  if (state->magic != kSourcesMagic) {
    reading.invalid = true;
    return reading;
  }
  const bool others = (state->flags & (kSourcePlatform | kSourceZone)) != 0;
  // With no other source to answer meanwhile, the driver is read on every
  // call, as kesp_read() reads it; else an absent one is tried again once
  // its retry is due.
  if ((state->flags & kSourceDriver) != 0 &&
      (!others || now_ns >= state->driver_due_ns.load(std::memory_order_relaxed))) {
    reading.driver = reading_from(state->sensor_path, state->limit_path);
    const bool answered = reading.driver.sensor.status == EntryStatus::reading &&
                          reading.driver.limit.status == EntryStatus::reading;
    if (answered || !others) {
      reading.from_driver = true;
      reading.time_ns = reading.driver.time_ns;
      return reading;
    }
    if (open_failed(reading.driver.sensor.status) || open_failed(reading.driver.limit.status)) {
      state->driver_due_ns.store(now_ns + kSourcesRetryNs, std::memory_order_relaxed);
    }
  }
  ask_when_due(state, now_ns, hook, context);
  reading.answer = unpack_answer(state->answer.load(std::memory_order_acquire));
  reading.time_ns = now_ns;
  switch (reading.answer.source) {
    case Source::platform_headroom:
      reading.answer.temperature = platform_temperature(reading.answer.headroom);
      reading.limit = kPlatformScale;
      break;
    case Source::platform_status:
      reading.answer.temperature = platform_status_temperature(reading.answer.platform_status);
      reading.limit = kPlatformScale;
      break;
    case Source::zone:
      reading.limit = state->zone_limit;
      break;
    case Source::none:
    case Source::driver:
      reading.limit = reading.answer.entry == SourceEntry::zone &&
                              reading.answer.status == SourceStatus::negative
                          ? state->zone_limit
                          : 0;
      break;
  }
  return reading;
}

KESP_CALLS_C_FUNCTIONS void sources_end(SourcesState* state) {
  if (state->magic != kSourcesMagic) {
    return;
  }
  state->magic = 0;
  if (state->manager != nullptr) {
    state->calls.release_manager(state->manager);
    state->manager = nullptr;
  }
  if (state->calls.unload != nullptr && state->calls.library != nullptr) {
    (void)state->calls.unload(state->calls.library);
  }
  state->calls = PlatformCalls{};
}

}  // namespace kesp
