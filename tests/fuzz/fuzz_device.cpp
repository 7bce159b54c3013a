// SPDX-License-Identifier: Apache-2.0
#include "fuzz_device.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "descriptors.h"
#include "format_reference.h"
#include "kesp.h"
#include "private_device.h"
#include "simulated_device.h"
#include "stdio_reference.h"

namespace kesp_fuzz {
namespace {

[[noreturn]] void finding(const char* what, std::string_view sensor, std::string_view limit,
                          long long got, long long expected) {
  (void)std::fprintf(stderr,
                     "kesp fuzz finding: %s: got %lld, expected %lld (%zu-byte sensor, "
                     "%zu-byte limit entry)\n",
                     what, got, expected, sensor.size(), limit.size());
  std::abort();
}

}  // namespace

void require_simulated_device() {
  if (!kesp_simulated_device::on_simulated_device()) {
    (void)std::fputs(
        "this fuzz target rewrites the thermal driver's entries and runs only on a simulated "
        "device: kesp-simulate --share DIR... -- TARGET [libFuzzer options]\n",
        stderr);
    std::exit(2);
  }
  // libFuzzer's -jobs and -workers start more processes of this target in
  // the same simulated device; each writes the entries before every call,
  // so each needs entries of its own.
  const std::string problem = kesp_simulated_device::take_private_device();
  if (!problem.empty()) {
    (void)std::fprintf(stderr, "this fuzz target needs a simulated device of its own: %s\n",
                       problem.c_str());
    std::exit(2);
  }
}

void check_score(std::string_view sensor, std::string_view limit) {
  static const int free_before = kesp_tests::lowest_free_descriptor();
  kesp_simulated_device::place("/", kesp_simulated_device::kSensorEntry,
                               kesp_simulated_device::file(std::string(sensor)));
  kesp_simulated_device::place("/", kesp_simulated_device::kLimitEntry,
                               kesp_simulated_device::file(std::string(limit)));
  const std::int32_t score = kesp_score();
  const int expected = reference_score(sensor, limit);
  if (score < -2 || score > 9) {
    finding("score out of range", sensor, limit, score, expected);
  }
  if (score != expected) {
    finding("score differs from the reference reading", sensor, limit, score, expected);
  }
  const std::optional<int> through_stdio = kesp_fuzz::stdio_reference_score(sensor, limit);
  if (through_stdio && score != *through_stdio) {
    finding("score differs from fscanf's reading", sensor, limit, score, *through_stdio);
  }
  const int free_after = kesp_tests::lowest_free_descriptor();
  if (free_after != free_before) {
    finding("descriptor left open: lowest free descriptor", sensor, limit, free_after, free_before);
  }
}

}  // namespace kesp_fuzz
