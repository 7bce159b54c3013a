// SPDX-License-Identifier: Apache-2.0
// The cost of kesp_score() against the floor any implementation pays: an
// open, a read and a close of each of the two entries, as plain system calls
// with the library's own open flags on the same files in the same run, the entries as a driver
// writes them; kesp_read() beside kesp_score(), which it should cost the same as; and a trend's
// sample, fed the trend's test families (ramps, stops, plateaus, stepped drivers, flat traces,
// and the curves of curves.h),
// beside a kesp_read() call, and a watcher's reading, fed the watcher's traces, likewise; and a
// read of the sources where the driver is absent and the platform's answer is kept, beside a
// kesp_read() call; and a reading put on the system trace's counters with its trend, beside a
// kesp_read() call, with the trace on or off as the run's device has it (kesp-simulate --atrace).
// Runs on a simulated device:
//   cmake --build --preset release --target bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "c_reading.h"
#include "curves.h"
#include "families.h"
#include "kesp.h"
#include "kesp_core/clock.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/platform.h"
#include "kesp_core/sources.h"
#include "kesp_core/trend.h"
#include "kesp_read.h"
#include "simulated_device.h"
#include "watch_traces.h"

namespace {

void kesp_score_call(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_score());
  }
}

void kesp_read_call(benchmark::State& state) {
  kesp_reading reading{};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_read(&reading, sizeof reading));
    benchmark::ClobberMemory();
  }
}

// What kesp_read() adds to kesp_score()'s work: the clock read (through
// the vDSO where there is one), which bounds the difference between the
// two more finely than their ratio can on a busy machine.
void clock_read(benchmark::State& state) {
  timespec now{};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(::clock_gettime(CLOCK_MONOTONIC, &now));
  }
}

// The trend's families, one trace after another: a fresh trend at each
// trace's first sample.
struct TrendSample {
  std::int32_t temperature;
  std::int32_t limit;
  std::int64_t time_ns;
  bool first;
};

std::vector<TrendSample> trend_families() {
  namespace t = kesp::testing;
  std::vector<std::vector<t::Sample>> traces;
  for (const double rate : {0.1, 0.5, 2.0}) {
    traces.push_back(t::ramp(rate, t::Schedule{10.0}, 0.3, 1));
  }
  traces.push_back(t::ramp(0.3, t::Schedule{60.0}, 0.3, 2));
  traces.push_back(t::stop(0.3, t::Schedule{10.0}, 0.3, 5.0, 3));
  traces.push_back(t::stop(1.0, t::Schedule{4.0}, 0.1, 2.0, 4));
  for (const double top : {82.0, 90.0}) {
    traces.push_back(t::plateau(60.0, top, t::Schedule{5.0}, 0.3, 5, 300.0));
  }
  traces.push_back(t::staircase(0.2, 5.0, 4.0, 6));
  traces.push_back(t::staircase(0.05, 1.0, 4.0, 7));
  for (const t::Flat kind : {t::Flat::noise, t::Flat::whole_degrees, t::Flat::spikes}) {
    traces.push_back(t::flat(kind, 10.0, 8));
  }
  std::vector<std::vector<t::CurveSample>> curves;
  curves.push_back(t::stepped_plateau(9));
  curves.push_back(t::two_time_constants(10));
  curves.push_back(t::game_load(11, 4.0));
  curves.push_back(t::heat_cool_heat(12));
  curves.push_back(t::throttled_cooling(13));
  curves.push_back(t::stuck_sensor(14, 10.0));
  std::vector<TrendSample> samples;
  for (const std::vector<t::CurveSample>& trace : curves) {
    for (const t::CurveSample& sample : trace) {
      samples.push_back(
          {sample.temperature, sample.limit, sample.time_ns, &sample == &trace.front()});
    }
  }
  for (const std::vector<t::Sample>& trace : traces) {
    for (const t::Sample& sample : trace) {
      samples.push_back(
          {sample.temperature, sample.limit, sample.time_ns, &sample == &trace.front()});
    }
  }
  return samples;
}

// One sample into the trend: arithmetic only, no system call.
void kesp_trend_add_call(benchmark::State& state) {
  static const std::vector<TrendSample> samples = trend_families();
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  std::size_t next = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const TrendSample& sample = samples[next];
    if (sample.first) {
      kesp_trend_init(&trend, sizeof trend);
    }
    benchmark::DoNotOptimize(
        kesp_trend_add(&trend, sample.temperature, sample.limit, sample.time_ns));
    next = next + 1 < samples.size() ? next + 1 : 0;
  }
}

// A platform of API 31 that answers at once, so that the figure is the
// library's own: the sources' state on it, the driver's entries absent.
int bench_manager = 0;
void* bench_acquire() { return &bench_manager; }
void bench_release(void* /*manager*/) {}
int bench_status(void* /*manager*/) { return 0; }
float bench_headroom(void* /*manager*/, int /*forecast_seconds*/) { return 0.5F; }

kesp::SourcesState& bench_sources() {
  static kesp::SourcesState sources{};
  static const bool begun = [] {
    const kesp::PlatformCalls calls{
        0,       bench_acquire, bench_release,     bench_status, bench_headroom,
        nullptr, nullptr,       kesp::monotonic_ns};
    const kesp::SourcesSetup setup{kesp::kSourceDriver | kesp::kSourcePlatform,
                                   "/nonexistent/sensor",
                                   "/nonexistent/limit",
                                   "",
                                   nullptr,
                                   0};
    kesp::sources_begin(&sources, setup, calls, kesp::monotonic_ns());
    return true;
  }();
  (void)begun;
  return sources;
}

// What kesp_sources_read() does, on that state: the clock, the core's
// read (the driver's absence remembered, the platform's answer kept) and
// the reading written into the caller's struct. One state for every thread.
void sources_read_kept(benchmark::State& state) {
  kesp::SourcesState& sources = bench_sources();
  kesp_reading reading{};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const kesp_reading filled = kesp::c_source_reading(
        kesp::sources_read(&sources, kesp::monotonic_ns(), nullptr, nullptr));
    kesp::give_reading(filled, &reading, sizeof reading);
    benchmark::DoNotOptimize(reading);
    benchmark::ClobberMemory();
  }
}

// The watcher's traces, one after another: a fresh watcher at each trace's
// first reading, with the trace's dwell.
struct WatchInput {
  kesp_reading reading;
  std::int64_t dwell_ns;
  bool first;
};

std::vector<WatchInput> watch_inputs() {
  std::vector<WatchInput> inputs;
  for (const kesp::testing::WatchTrace& trace : kesp::testing::watch_traces()) {
    for (const kesp::testing::WatchSample& sample : trace.samples) {
      inputs.push_back(
          {kesp::testing::reading_of(sample), trace.dwell_ns, &sample == &trace.samples.front()});
    }
  }
  return inputs;
}

// One reading into the watcher: arithmetic only, no system call.
void kesp_watch_add_call(benchmark::State& state) {
  static const std::vector<WatchInput> inputs = watch_inputs();
  kesp_watch watch;
  kesp_watch_init(&watch, sizeof watch, 0);
  std::size_t next = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const WatchInput& input = inputs[next];
    if (input.first) {
      kesp_watch_init(&watch, sizeof watch, input.dwell_ns);
    }
    benchmark::DoNotOptimize(kesp_watch_add(&watch, &input.reading));
    next = next + 1 < inputs.size() ? next + 1 : 0;
  }
}

void system_call_floor(benchmark::State& state) {
  char buffer[256];
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (const char* path : {kesp::kSensorPath, kesp::kLimitPath}) {
      const int fd = ::open(path, kesp::kEntryOpenFlags);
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

// kesp_score() on a sensor entry that no driver writes: a file of 1 GiB of
// spaces, one of 64 MiB of digits, and a FIFO whose writer never stops.
// Each costs at most 4096 bytes of reading, so each should cost little more
// than a call on the driver's line (kesp_score_call, in the same run).
void place_sensor_file(char filler, std::size_t size) {
  const int fd = ::open(kesp::kSensorPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::string block(std::size_t{1} << 20, filler);
  for (std::size_t written = 0; fd >= 0 && written < size; written += block.size()) {
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
      break;
    }
  }
  (void)::close(fd);
}

void kesp_score_on(benchmark::State& state, char filler, std::size_t size) {
  place_sensor_file(filler, size);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_score());
  }
  kesp_simulated_device::place_readings("/", 45000, 85000);
}

void kesp_score_on_a_gibibyte_of_spaces(benchmark::State& state) {
  kesp_score_on(state, ' ', std::size_t{1} << 30);
}

void kesp_score_on_64_mib_of_digits(benchmark::State& state) {
  kesp_score_on(state, '0', std::size_t{64} << 20);
}

void kesp_score_on_a_streaming_fifo(benchmark::State& state) {
  (void)::unlink(kesp::kSensorPath);
  (void)::mkfifo(kesp::kSensorPath, 0644);
  const int writer_end = ::open(kesp::kSensorPath, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const std::string spaces(4096, ' ');
    while (!done.load()) {
      (void)::write(writer_end, spaces.data(), spaces.size());
    }
  });
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_score());
  }
  done.store(true);
  writer.join();
  (void)::close(writer_end);
  (void)::unlink(kesp::kSensorPath);
  kesp_simulated_device::place_readings("/", 45000, 85000);
}

// A reading and its trend put on the system trace's counters after the
// reading, as kesp-probe --atrace does: what tracing adds to a kesp_read().
// The answer of the last call says whether the trace was on.
std::int32_t traced_as = -1;

void traced_reading_call(benchmark::State& state) {
  kesp_trace counters{};
  (void)kesp_trace_init(&counters, sizeof counters);
  kesp_trend trend{};
  (void)kesp_trend_init(&trend, sizeof trend);
  kesp_reading reading{};
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_read(&reading, sizeof reading));
    traced_as = kesp_trace_reading(&counters, &reading, &trend);
    benchmark::ClobberMemory();
  }
  kesp_trace_close(&counters);
}

// The trace's call alone, on one reading: while the trace is off, the check
// of ATrace_isEnabled() and nothing else.
void trace_reading_alone(benchmark::State& state) {
  kesp_trace counters{};
  (void)kesp_trace_init(&counters, sizeof counters);
  kesp_reading reading{};
  (void)kesp_read(&reading, sizeof reading);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(kesp_trace_reading(&counters, &reading, nullptr));
    benchmark::ClobberMemory();
  }
  kesp_trace_close(&counters);
}

// Each from one thread and from eight at once: the call takes no lock, so
// eight callers should lose no more to each other than the floor's own
// system calls do.
BENCHMARK(empty_system_call)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(system_call_floor)->Repetitions(15)->ReportAggregatesOnly(true)->Threads(1)->Threads(8);
BENCHMARK(kesp_score_call)->Repetitions(15)->ReportAggregatesOnly(true)->Threads(1)->Threads(8);
BENCHMARK(kesp_read_call)->Repetitions(15)->ReportAggregatesOnly(true)->Threads(1)->Threads(8);
BENCHMARK(kesp_trend_add_call)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(kesp_watch_add_call)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(clock_read)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(kesp_score_on_a_gibibyte_of_spaces)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(kesp_score_on_64_mib_of_digits)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(kesp_score_on_a_streaming_fifo)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(sources_read_kept)->Repetitions(15)->ReportAggregatesOnly(true)->Threads(1)->Threads(8);
// A fixed count, so that the trace a run with the trace on writes stays
// small (about 15 MB).
BENCHMARK(traced_reading_call)->Iterations(10000)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(trace_reading_alone)->Iterations(10000)->Repetitions(9)->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's median time per call, by name
// and thread count. With several threads, the real time per iteration is
// the wall time over every thread's calls: the inverse of the throughput,
// so a ratio of two such figures compares throughputs.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") {
        medians_[{run.run_name.function_name, run.threads}] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double median(const std::string& name, int threads) const {
    const auto found = medians_.find({name, threads});
    return found == medians_.end() ? 0 : found->second;
  }

 private:
  std::map<std::pair<std::string, int>, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  if (!kesp_simulated_device::on_simulated_device()) {
    (void)std::fputs(
        "kesp_bench runs on a simulated device: kesp-simulate --share DIR -- "
        "kesp_bench\n",
        stderr);
    return 2;
  }
  kesp_simulated_device::place_readings("/", 45000, 85000);
  // Repetitions of the two benchmarks are interleaved, so that a noisy
  // neighbour slows both rather than skewing the ratio.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double empty = reporter.median("empty_system_call", 1);
  std::printf("\n");
  for (const int threads : {1, 8}) {
    const double floor = reporter.median("system_call_floor", threads);
    const double call = reporter.median("kesp_score_call", threads);
    if (floor > 0 && call > 0) {
      std::printf(
          "%d thread%s: kesp_score %.0f ns, system-call floor %.0f ns per call: ratio %.3f\n",
          threads, threads == 1 ? "" : "s", call, floor, call / floor);
    }
    const double read = reporter.median("kesp_read_call", threads);
    if (call > 0 && read > 0) {
      std::printf("%d thread%s: kesp_read %.0f ns, kesp_score %.0f ns per call: ratio %.3f\n",
                  threads, threads == 1 ? "" : "s", read, call, read / call);
    }
  }
  std::printf("an empty system call: %.0f ns\n", empty);
  const double sample = reporter.median("kesp_trend_add_call", 1);
  const double read = reporter.median("kesp_read_call", 1);
  if (sample > 0 && read > 0) {
    std::printf(
        "kesp_trend_add: %.0f ns a sample of the trend's families, kesp_read %.0f ns a call: "
        "ratio %.3f (goal: at most 0.2)\n",
        sample, read, sample / read);
  }
  const double watched = reporter.median("kesp_watch_add_call", 1);
  if (watched > 0 && read > 0) {
    std::printf(
        "kesp_watch_add: %.0f ns a reading of the watcher's traces, kesp_read %.0f ns a call: "
        "ratio %.3f\n",
        watched, read, watched / read);
  }
  std::printf("the trend's state: %zu of the %zu bytes it has\n", sizeof(kesp::TrendState),
              sizeof(kesp_trend::state));
  std::printf("the clock read kesp_read() adds: %.0f ns\n", reporter.median("clock_read", 1));
  const double plain = reporter.median("kesp_score_call", 1);
  for (const char* entry : {"kesp_score_on_a_gibibyte_of_spaces", "kesp_score_on_64_mib_of_digits",
                            "kesp_score_on_a_streaming_fifo"}) {
    const double hostile = reporter.median(entry, 1);
    if (plain > 0 && hostile > 0) {
      std::printf("%s: %.0f ns a call, kesp_score on the driver's line %.0f ns: ratio %.2f\n",
                  entry, hostile, plain, hostile / plain);
    }
  }
  for (const int threads : {1, 8}) {
    const double kept = reporter.median("sources_read_kept", threads);
    const double driver = reporter.median("kesp_read_call", threads);
    if (kept > 0 && driver > 0) {
      std::printf(
          "%d thread%s: a sources read, driver absent and the platform's answer kept, %.0f ns; "
          "kesp_read %.0f ns: ratio %.4f (goal: at most 100 ns)\n",
          threads, threads == 1 ? "" : "s", kept, driver, kept / driver);
    }
  }
  const double traced = reporter.median("traced_reading_call", 1);
  if (traced > 0 && read > 0) {
    const char* const trace = traced_as == KESP_TRACE_WRITTEN ? "on"
                              : traced_as == KESP_TRACE_OFF   ? "off"
                                                              : "unsupported";
    std::printf(
        "a traced reading, the trace %s: kesp_read and kesp_trace_reading %.0f ns, kesp_read "
        "%.0f ns: ratio %.3f\n",
        trace, traced, read, traced / read);
    std::printf("the trace %s: kesp_trace_reading alone, a reading without a trend: %.1f ns\n",
                trace, reporter.median("trace_reading_alone", 1));
  }
  benchmark::Shutdown();
  return 0;
}
