// kesp-simulate: runs a program on a simulated device, where the thermal
// driver's two entries hold what the command line says. For trying
// kesp-probe or an app's own binary without a device, and for the tests of
// programs built against libkesp.so.
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "confined_run.h"
#include "device_root.h"

namespace {

constexpr const char* kUsage =
    "usage: kesp-simulate [--sensor TEXT | --no-sensor | --unopenable-sensor]\n"
    "                     [--thermlmt TEXT | --no-thermlmt | --unopenable-thermlmt]\n"
    "                     [--share DIR]... -- PROGRAM [ARG]...\n"
    "Runs PROGRAM with /proc/qeltz/qeltscpu and /proc/thermlmt holding TEXT exactly\n"
    "(default: a CPU at 45000 against a limit of 55000), missing, or there but refusing\n"
    "to be opened, as a security policy may refuse an app. PROGRAM, its libraries and\n"
    "each DIR stay visible at their paths; PROGRAM starts in the working directory when\n"
    "that is visible, else in the device's root. Exits with PROGRAM's status, 128+N\n"
    "when signal N ended it, 127 or 126 when it could not be run, 2 for a bad\n"
    "command line and 125 when the device could not be set up.\n";

// An interrupt meant for the program must not end this process before it
// has removed the device; the handler only interrupts the wait, and exec
// gives the program the default action back.
void on_interrupt(int /*signal*/) {}

void outlive_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    (void)::sigaction(signal, &action, nullptr);
  }
}

// As chroot(1) and env(1) report a failure of their own, which a program
// can give too: the line on standard error tells them apart.
constexpr int kCannotSetUp = 125;

int usage_error(const std::string& message) {
  (void)std::fprintf(stderr, "kesp-simulate: %s (kesp-simulate --help for usage)\n",
                     message.c_str());
  return 2;
}

// A directory to share must be one now, so that a mistyped path is refused
// before anything runs rather than leaving the program without its files.
std::string unusable_share(const char* directory) {
  struct stat status {};
  if (::stat(directory, &status) != 0) {
    return std::string("--share ") + directory + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::string("--share ") + directory + ": not a directory";
  }
  return {};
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
      const std::string problem = unusable_share(argv[++at]);
      if (!problem.empty()) {
        return usage_error(problem);
      }
      shared.emplace_back(argv[at]);
    } else if (option == "--no-sensor") {
      sensor = kesp_standin::missing();
    } else if (option == "--no-thermlmt") {
      limit = kesp_standin::missing();
    } else if (option == "--unopenable-sensor") {
      sensor = kesp_standin::unopenable();
    } else if (option == "--unopenable-thermlmt") {
      limit = kesp_standin::unopenable();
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
  outlive_interrupts();
  try {
    const kesp_standin::DeviceRoot device(sensor, limit);
    // The program's output streams as it comes, for a watching probe.
    const kesp_standin::ConfinedRun run =
        kesp_standin::run_program(device.path(), program, shared, /*capture=*/false);
    if (!run.confined) {
      (void)std::fprintf(stderr, "kesp-simulate: %s\n", run.problem.c_str());
      return kCannotSetUp;
    }
    if (run.start_failed) {
      (void)std::fprintf(stderr, "kesp-simulate: %s%s\n", run.output.c_str(),
                         run.exit_code == 127 ? " (is its directory shared with --share?)" : "");
    }
    // As a shell reports a command's end.
    return run.signal != 0 ? 128 + run.signal : run.exit_code;
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "kesp-simulate: %s\n", error.what());
    return kCannotSetUp;
  }
}
