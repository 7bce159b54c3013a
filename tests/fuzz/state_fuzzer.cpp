// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as the opaque state of a trend or a watcher, then a
// sequence of calls on it, through libkesp_read.so's C interface in-process.
// The state starts from a real one, a trend or a watcher some way into a
// trace, and the input XORs words into it, the magic kept: so the fuzzer
// corrupts fields one at a time as readily as all at once. Every call must
// return its INVALID answer with nothing written, or an answer in range.
//
// Input: byte 0, bit 0: trend or watcher; byte 1: how many patches; each
// patch a byte naming a word of the state and the 8 bytes XORed into it;
// then the calls, each a temperature (or status) and a limit (or score) as
// 32-bit integers and the time after the previous call's as a 64-bit one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kesp_core/trend.h"
#include "kesp_core/watch.h"
#include "kesp_read.h"

namespace {

// Reads the input from the front; a field past its end reads as zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  template <typename T>
  T take() {
    T value{};
    const std::size_t n = size_ < sizeof value ? size_ : sizeof value;
    std::memcpy(&value, data_, n);
    data_ += n;
    size_ -= n;
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// The patches of the input XORed into the first `words` words of a state,
// which begins with its 32-bit magic: the magic is kept.
void patch(Input* input, std::uint64_t* state, std::size_t words) {
  std::uint32_t magic = 0;
  std::memcpy(&magic, state, sizeof magic);
  const auto count = input->take<std::uint8_t>();
  for (std::uint8_t i = 0; i < count && !input->empty(); ++i) {
    const std::size_t word = input->take<std::uint8_t>() % words;
    state[word] ^= input->take<std::uint64_t>();
  }
  std::memcpy(state, &magic, sizeof magic);
}

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

bool finite(double x) { return x - x == 0.0; }

// Whether a struct's bytes are as they were: a refused call writes none.
bool same_bytes(const void* a, const void* b, std::size_t size) {
  return std::memcmp(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b),
                     size) == 0;
}

void fuzz_trend(Input* input) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  std::int64_t time = 0;
  for (int i = 0; i < 40; ++i) {
    time += 100000000;
    kesp_trend_add(&trend, 50000 + 150 * i + (i % 4) * 30, 85000, time);
  }
  patch(input, trend.state, (sizeof(kesp::TrendState) + 7) / 8);
  while (!input->empty()) {
    const auto temperature = input->take<std::int32_t>();
    const auto limit = input->take<std::int32_t>();
    time =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(time) + input->take<std::uint64_t>());
    const kesp_trend before = trend;
    const std::int32_t status = kesp_trend_add(&trend, temperature, limit, time);
    if (status == KESP_TREND_INVALID) {
      check(same_bytes(&trend, &before, sizeof trend));
      continue;
    }
    check(trend.status == status && finite(trend.rate) && trend.seconds_left >= 0.0);
    switch (status) {
      case KESP_TREND_RISING:
        check(trend.rate > 0.0);
        break;
      case KESP_TREND_LEVELLING:
        check(trend.rate > 0.0 && std::isinf(trend.seconds_left));
        break;
      case KESP_TREND_FALLING:
        check(trend.rate < 0.0 && std::isinf(trend.seconds_left));
        break;
      case KESP_TREND_FLAT:
      case KESP_TREND_NOISY:
        check(std::isinf(trend.seconds_left));
        break;
      case KESP_TREND_TOO_FEW:
      case KESP_TREND_NO_READING:
        check(trend.rate == 0.0 && std::isinf(trend.seconds_left));
        break;
      default:
        check(false);
    }
  }
}

void fuzz_watch(Input* input) {
  kesp_watch watch;
  kesp_watch_init(&watch, sizeof watch, 500000000);
  kesp_reading reading{};
  reading.size = sizeof reading;
  const std::int32_t scores[] = {3, 7, 7, 5, 9, 9};
  for (const std::int32_t score : scores) {
    reading.time_ns += 100000000;
    reading.score = score;
    kesp_watch_add(&watch, &reading);
  }
  patch(input, watch.state, (sizeof(kesp::WatchState) + 7) / 8);
  while (!input->empty()) {
    reading.status = input->take<std::int32_t>() % 12;  // READING and a few others, mostly
    reading.score = input->take<std::int32_t>();
    reading.time_ns = static_cast<std::int64_t>(static_cast<std::uint64_t>(reading.time_ns) +
                                                input->take<std::uint64_t>());
    const kesp_watch before = watch;
    // What the watcher reported last, as its state (the input's to change) holds it.
    kesp::WatchState was{};
    std::memcpy(&was, before.state, sizeof was);
    const std::int32_t event = kesp_watch_add(&watch, &reading);
    if (event == KESP_WATCH_INVALID) {
      check(same_bytes(&watch, &before, sizeof watch));
      continue;
    }
    check(event >= KESP_WATCH_NONE && event <= KESP_WATCH_RISE && watch.event == event);
    check(watch.score >= -2 && watch.score <= 9);
    switch (event) {
      case KESP_WATCH_NONE:
        check(watch.status == was.status && watch.score == was.score);
        break;
      case KESP_WATCH_DROP:
        check(watch.score < was.score && watch.score == reading.score);
        break;
      case KESP_WATCH_RISE:
        check(watch.score > was.score && watch.score <= reading.score);
        break;
      default:
        check(watch.status == reading.status);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  if ((input.take<std::uint8_t>() & 1U) == 0) {
    fuzz_trend(&input);
  } else {
    fuzz_watch(&input);
  }
  return 0;
}
