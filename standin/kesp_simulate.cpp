// kesp-simulate: runs a program on a simulated device, where the thermal
// driver's two entries hold what the command line says. For trying
// kesp-probe or an app's own binary without a device, and for the tests of
// programs built against libkesp.so.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "confined_run.h"
#include "device_root.h"

namespace {

constexpr const char* kUsage =
    "usage: kesp-simulate [--sensor TEXT | --no-sensor] [--thermlmt TEXT | --no-thermlmt]\n"
    "                     [--share DIR]... -- PROGRAM [ARG]...\n"
    "Runs PROGRAM with /proc/qeltz/qeltscpu and /proc/thermlmt holding TEXT exactly\n"
    "(default: a CPU at 45000 against a limit of 55000). PROGRAM, its libraries and each\n"
    "DIR stay visible at their paths. Exits with PROGRAM's status.\n";

int usage_error(const std::string& message) {
  (void)std::fprintf(stderr, "kesp-simulate: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  kesp_standin::Entry sensor = kesp_standin::file(kesp_standin::sensor_text(45000));
  kesp_standin::Entry limit = kesp_standin::file(kesp_standin::limit_text(55000));
  std::vector<std::string> shared;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    const std::string option = argv[at];
    const bool has_value = at + 1 < argc;
    if (option == "--sensor" && has_value) {
      sensor = kesp_standin::file(argv[++at]);
    } else if (option == "--thermlmt" && has_value) {
      limit = kesp_standin::file(argv[++at]);
    } else if (option == "--share" && has_value) {
      shared.emplace_back(argv[++at]);
    } else if (option == "--no-sensor") {
      sensor = kesp_standin::missing();
    } else if (option == "--no-thermlmt") {
      limit = kesp_standin::missing();
    } else if (option == "--help") {
      (void)std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage_error("unknown option or missing value: " + option);
    }
  }
  if (at + 1 >= argc) {
    return usage_error("no program to run");
  }
  const std::vector<std::string> program(argv + at + 1, argv + argc);
  try {
    const kesp_standin::DeviceRoot device(sensor, limit);
    const kesp_standin::ConfinedRun run = kesp_standin::run_program(device.path(), program, shared);
    (void)std::fwrite(run.output.data(), 1, run.output.size(), stdout);
    (void)std::fwrite(run.error_output.data(), 1, run.error_output.size(), stderr);
    if (!run.confined) {
      (void)std::fprintf(stderr, "kesp-simulate: %s\n", run.problem.c_str());
      return 1;
    }
    return run.signal != 0 ? 128 + run.signal : run.exit_code;
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "kesp-simulate: %s\n", error.what());
    return 1;
  }
}
