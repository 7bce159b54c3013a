// SPDX-License-Identifier: Apache-2.0
// libkesp_read.so's system trace counters under the C names of
// kesp_read.h: the platform's two trace calls, loaded from libandroid.so
// once into the caller's state, and a reading put on the counters.
#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "aligned_pointer.h"
#include "c_reading.h"
#include "kesp_core/c_function_calls.h"
#include "kesp_read.h"
#include "trace_counters.h"

namespace {

// As <android/trace.h> declares them (API 23 and API 29).
using IsEnabledCall = bool (*)();
using SetCounterCall = void (*)(const char* name, std::int64_t value);

// Not zero, so neither a zeroed struct nor one cleared by kesp_trace_close() passes is_trace().
constexpr std::uint32_t kTraceMagic = 0x6b747263;  // "ktrc"

// The opaque part of struct kesp_trace.
struct TraceState {
  // Has to stay the first member, since is_trace() reads it from the first four bytes of the
  // opaque state.
  std::uint32_t magic;
  void* library;  // closed at kesp_trace_close(); null where none was loaded
  // This and set_counter are either both set or both null, which is why kesp_trace_reading() tests
  // only one of them.
  IsEnabledCall is_enabled;
  SetCounterCall set_counter;
};

static_assert(sizeof(kesp_trace) == KESP_TRACE_SIZE_V1, "the state's layout is fixed");
static_assert(offsetof(kesp_trace, state) == 8, "the state's layout is fixed");
static_assert(sizeof(TraceState) <= sizeof(kesp_trace::state) &&
                  alignof(TraceState) <= alignof(std::uint64_t),
              "the state fits the room the header gives it");

TraceState* state_of(kesp_trace* trace) {
  return std::launder(reinterpret_cast<TraceState*>(trace->state));
}

// Checks alignment, then size, then magic, each making the next read possible. The magic is copied
// as bytes because a TraceState may not exist there.
bool is_trace(const kesp_trace* trace) {
  if (!kesp::is_aligned(trace) || !kesp::size_taken(trace->size, KESP_TRACE_SIZE_V1)) {
    return false;
  }
  std::uint32_t magic = 0;
  std::memcpy(&magic, trace->state, sizeof magic);  // TraceState begins with it
  return magic == kTraceMagic;
}

// dlsym gives functions as void*, which POSIX lets a program convert.
template <typename Call>
Call symbol(void* library, const char* name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<Call>(::dlsym(library, name));
}

}  // namespace

// Returns 1 when counters can be written and 0 otherwise. The 0 covers two cases: a refused
// struct, which is left unwritten, and a platform without the calls, where the struct is valid and
// kesp_trace_reading() answers KESP_TRACE_UNSUPPORTED.
extern "C" std::int32_t kesp_trace_init(kesp_trace* trace, std::size_t size) {
  if (!kesp::is_aligned(trace) || !kesp::size_taken(size, KESP_TRACE_SIZE_V1)) {
    return 0;
  }
  const int caller_errno = errno;
  // Clears the caller's whole size, bytes past this version included, and leaves supported at 0,
  // which stands unless both calls are found.
  std::memset(trace, 0, size);
  trace->size = static_cast<std::uint32_t>(size);
  // Built before the library is opened, so the struct is complete on every path below, a failed
  // dlopen included.
  auto* state = new (trace->state) TraceState{kTraceMagic, nullptr, nullptr, nullptr};
  void* const library = ::dlopen("libandroid.so", RTLD_NOW | RTLD_LOCAL);
  if (library != nullptr) {
    state->is_enabled = symbol<IsEnabledCall>(library, "ATrace_isEnabled");
    state->set_counter = symbol<SetCounterCall>(library, "ATrace_setCounter");
    // One call alone is no use. On API 28, for example, ATrace_isEnabled is found but
    // ATrace_setCounter is not, so both pointers are dropped.
    if (state->is_enabled == nullptr || state->set_counter == nullptr) {
      // Below API 29: no counters, so nothing of the library is used.
      state->is_enabled = nullptr;
      state->set_counter = nullptr;
      (void)::dlclose(library);
    } else {
      // The handle is kept because the two function pointers are good only while the library stays
      // loaded.
      state->library = library;
      trace->supported = 1;
    }
  }
  errno = caller_errno;
  return trace->supported;
}

// Goes from the arguments to support to whether tracing is on, so with tracing off a call costs
// one question to the platform and no counter. The trend may be null; given, it must be aligned
// and of an accepted size.
extern "C" KESP_CALLS_C_FUNCTIONS std::int32_t kesp_trace_reading(kesp_trace* trace,
                                                                  const kesp_reading* reading,
                                                                  const kesp_trend* trend) {
  if (!is_trace(trace) || !kesp::is_aligned(reading) ||
      (trend != nullptr &&
       (!kesp::is_aligned(trend) || !kesp::size_taken(trend->size, KESP_TREND_SIZE_V1)))) {
    return KESP_TRACE_INVALID;
  }
  const TraceState* const state = state_of(trace);
  if (state->set_counter == nullptr) {
    return KESP_TRACE_UNSUPPORTED;
  }
  if (!state->is_enabled()) {
    return KESP_TRACE_OFF;
  }
  const int caller_errno = errno;
  namespace c = kesp::counters;
  // A version 1 reading ends before the source, so reading that field would go past what the
  // caller holds.
  const bool has_source = reading->size >= KESP_READING_SIZE_V2;
  // The platform takes a C string and data() adds no terminator, so the names in trace_counters.h
  // have to carry their own.
  state->set_counter(c::kScore.data(), reading->score);
  state->set_counter(c::kStatus.data(), reading->status);
  state->set_counter(c::kSource.data(), has_source ? reading->source : KESP_SOURCE_NONE);
  state->set_counter(c::kTemperature.data(), reading->temperature);
  state->set_counter(c::kHeadroom.data(), reading->headroom);
  if (trend != nullptr) {
    // The status goes along with the seconds because kesp_trend_init() sets them to infinity,
    // which has no integer value to put on a counter.
    state->set_counter(
        c::kSecondsLeft.data(),
        kesp::seconds_left_ms(trend->status == KESP_TREND_RISING, trend->seconds_left));
  }
  errno = caller_errno;
  return KESP_TRACE_WRITTEN;
}

// Closing twice is harmless: the first call clears the magic, so the second stops at is_trace().
extern "C" void kesp_trace_close(kesp_trace* trace) {
  if (!is_trace(trace)) {
    return;
  }
  const int caller_errno = errno;
  TraceState* const state = state_of(trace);
  // Taken out before the state is overwritten, or the handle would be lost. The state is cleared
  // before the library goes, so no pointer into it is left behind.
  void* const library = state->library;
  *state = TraceState{0, nullptr, nullptr, nullptr};
  if (library != nullptr) {
    (void)::dlclose(library);
  }
  errno = caller_errno;
}
