// The cost of kesp_score() against the floor any implementation pays: an
// open, a read and a close of each of the two entries, as plain system calls
// on the same files in the same run, the entries as a driver writes them.
// Runs on a simulated device:
//   cmake --build --preset release --target bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "device_root.h"
#include "kesp_core/entry_paths.h"
#include "kesp.h"

namespace {

void kesp_score_call(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_score());
  }
}

void system_call_floor(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (const char* path : {kesp::kSensorPath, kesp::kLimitPath}) {
      const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
      benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
      ::close(fd);
    }
    benchmark::ClobberMemory();
  }
}

// What the machine charges for entering the kernel at all, which puts the
// other two figures in proportion: where system calls are cheaper, as on a
// phone, the library's own share of a call is larger.
void empty_system_call(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(::syscall(SYS_getppid));
  }
}

BENCHMARK(empty_system_call)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(system_call_floor)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(kesp_score_call)->Repetitions(15)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median time per call.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& medians() const { return medians_; }

 private:
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!kesp_standin::on_simulated_device()) {
    (void)std::fputs(
        "kesp_bench runs on a simulated device: kesp-simulate --share DIR -- "
        "kesp_bench\n",
        stderr);
    return 2;
  }
  kesp_standin::place_readings("/", 45000, 85000);
  // Repetitions of the two benchmarks are interleaved, so that a noisy
  // neighbour slows both rather than skewing the ratio.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& medians = reporter.medians();
  const auto floor = medians.find("system_call_floor");
  const auto library = medians.find("kesp_score_call");
  const auto empty = medians.find("empty_system_call");
  if (floor != medians.end() && library != medians.end() && empty != medians.end() &&
      floor->second > 0) {
    std::printf(
        "\nkesp_score %.0f ns, system-call floor %.0f ns per call: ratio %.3f "
        "(an empty system call: %.0f ns)\n",
        library->second, floor->second, library->second / floor->second, empty->second);
  }
  benchmark::Shutdown();
  return 0;
}
