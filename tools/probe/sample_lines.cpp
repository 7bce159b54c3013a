#include "sample_lines.h"

#include <cstdio>

namespace kesp_probe {
namespace {

void print_milliseconds(long long microseconds) {
  std::printf("%lld.%03lld", microseconds / 1000, microseconds % 1000);
}

void print_first_line(const EntryReading& entry) {
  std::printf("\t%s", entry.present ? entry.first_line : "-");
}

void print_value(const EntryReading& entry) {
  std::printf(",");
  if (entry.has_value) {
    std::printf("%d", static_cast<int>(entry.value));
  }
}

}  // namespace

void print_header(const Options& options) {
  if (options.csv) {
    std::printf(options.raw ? "time_ms,score,temperature,limit\n" : "time_ms,score\n");
  }
}

void print_sample(const Sample& sample, const Options& options) {
  if (options.csv) {
    print_milliseconds(sample.time_us);
    std::printf(",%d", static_cast<int>(sample.score));
    if (options.raw) {
      print_value(sample.sensor);
      print_value(sample.limit);
    }
  } else {
    if (options.time) {
      print_milliseconds(sample.time_us);
      std::printf("\t");
    }
    std::printf("%d", static_cast<int>(sample.score));
    if (options.raw) {
      print_first_line(sample.sensor);
      print_first_line(sample.limit);
    }
  }
  std::printf("\n");
  (void)std::fflush(stdout);
}

}  // namespace kesp_probe
