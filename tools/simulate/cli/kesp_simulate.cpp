// SPDX-License-Identifier: Apache-2.0
// kesp-simulate: runs a program on a simulated device, where the thermal
// driver's two entries hold what the command line says, or change over time
// as a recording or a scenario says. For trying kesp-probe or an app's own
// binary without a device, and for the tests of programs built against
// libkesp.so.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "device_run.h"
#include "echoed.h"
#include "kesp_core/entry_paths.h"
#include "platform_device.h"
#include "program_directories.h"
#include "replay.h"
#include "scenario.h"
#include "simulated_device.h"

namespace {

// The usage, with the entries' paths put in where it names them.
constexpr const char kUsageToSensor[] =
    "usage: kesp-simulate [--sensor TEXT | --no-sensor | --unopenable-sensor]\n"
    "                     [--thermlmt TEXT | --no-thermlmt | --unopenable-thermlmt]\n"
    "                     [--share DIR]... [--no-auto-share] -- PROGRAM [ARG]...\n"
    "       kesp-simulate --replay FILE [--speed X] [--loop] [--lateness]\n"
    "                     [--share DIR]... [--no-auto-share] -- PROGRAM [ARG]...\n"
    "       kesp-simulate --help | -h | --version\n"
    "Runs PROGRAM with ";
constexpr const char kUsageToLimit[] = " and ";
constexpr const char kUsageRest[] =
    " holding TEXT exactly\n"
    "(default: a CPU at 45000 against a limit of 55000), missing, or there but refusing\n"
    "to be opened, as a security policy may refuse an app. The system's directories\n"
    "(/usr, /lib, /etc and the like) are seen read-only; each DIR is seen at its path\n"
    "(a DIR may be neither / nor in /proc, which are the device's own),\n"
    "and so, unless --no-auto-share, are PROGRAM's own directory and those its loader\n"
    "and libraries load from, as their ELF files say (RUNPATH or RPATH with $ORIGIN,\n"
    "and LD_LIBRARY_PATH); for a JVM (java), the directories of its class path and\n"
    "java.library.path too (-cp, -classpath, --class-path, -jar, --module-path,\n"
    "-Djava.library.path, else CLASSPATH). What PROGRAM loads by name as it runs\n"
    "(dlopen, a JVM's own libraries, an emulator's sysroot) needs --share.\n"
    "PROGRAM starts in the working directory when that is seen, else in the device's\n"
    "root. SIGINT, SIGTERM, SIGHUP and SIGQUIT sent to kesp-simulate reach PROGRAM,\n"
    "and what it ignored stays ignored; PROGRAM and all it starts end with\n"
    "kesp-simulate, even killed, and leave nothing behind.\n"
    "With --replay the entries change as FILE says: a recording of kesp-probe's\n"
    "(--watch MS --csv --raw, or its --trace) or a scenario in the same CSV, its score\n"
    "column left out (docs/recording-format.md; an empty field: missing, unopenable:\n"
    "refusing to open, a double-quoted field: that text). Each row takes effect at its\n"
    "time in milliseconds after PROGRAM starts, divided by X (default 1); the first\n"
    "holds from the start and the last to the end, or with --loop the rows start over\n"
    "after the last has lasted as long as the gap before it. --lateness prints at the\n"
    "end how late the changes were. With --platform-api, a FILE whose rows hold the\n"
    "platform's headroom or status plays them on the platform too (an empty field:\n"
    "a headroom of NaN, the status NONE).\n"
    "Exits with PROGRAM's status, 128+N when signal N ended it, 127 or 126 when it\n"
    "could not be run, 2 for a bad command line or FILE, and 125 when the device\n"
    "could not be set up or a change of the replay could not be made.\n";

// As chroot(1) and env(1) report a failure of their own, which a program
// can give too: the line on standard error tells them apart.
constexpr int kCannotSetUp = 125;
constexpr int kUnusable = 2;

// A name, an argument or a message holding them as an error line shows it:
// on one line, as every program of the project echoes them.
std::string shown(const std::string& text) {
  return kesp_recording::echoed_name(text.c_str()).text;
}

int usage_error(const std::string& message) {
  (void)std::fprintf(stderr, "kesp-simulate: %s (kesp-simulate --help for usage)\n",
                     message.c_str());
  return kUnusable;
}

// Where a shared directory would go in the device: its path, made
// absolute, and where it leads once every link in it is followed.
bool covers_device_root(const std::filesystem::path& path) { return path == "/"; }
bool in_proc(const std::filesystem::path& path) {
  const auto first = ++path.begin();
  return path.is_absolute() && first != path.end() && *first == "proc";
}

// A directory to share must be one now, so that a mistyped path is refused
// before anything runs rather than leaving the program without its files;
// and it must not cover what the device itself holds: its root, or its
// /proc, which holds the driver's entries and the program's own
// /proc/self, /proc/thread-self and /proc/<pid>.
std::string unusable_share(const char* directory) {
  struct stat status {};
  const std::string share = "--share " + shown(directory);
  if (::stat(directory, &status) != 0) {
    return share + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) {
    return share + ": not a directory";
  }
  std::error_code error;
  const std::filesystem::path written =
      std::filesystem::absolute(directory, error).lexically_normal();
  const std::filesystem::path resolved = std::filesystem::canonical(directory, error);
  const std::string leads_to =
      !error && resolved != written ? " (it leads to " + shown(resolved.string()) + ")" : "";
  if (covers_device_root(written) || (!error && covers_device_root(resolved))) {
    return share + leads_to +
           ": the root would cover the whole simulated device; share the directories the "
           "program needs";
  }
  if (in_proc(written) || (!error && in_proc(resolved))) {
    return share + leads_to +
           ": in /proc, which is the simulated device's own: it holds the driver's entries, "
           "and the program's own /proc/self";
  }
  return {};
}

// A speed is a finite number above 0, as "60" or "0.5".
std::optional<double> speed_of(const char* text) {
  char* end = nullptr;
  errno = 0;
  const double speed = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(speed) || speed <= 0) {
    return std::nullopt;
  }
  return speed;
}

bool value_options(const std::string& option) {
  return option == "--sensor" || option == "--thermlmt" || option == "--share" ||
         option == "--replay" || option == "--speed";
}

struct Command {
  kesp_simulated_device::Entry sensor =
      kesp_simulated_device::file(kesp_simulated_device::sensor_text(45000));
  kesp_simulated_device::Entry limit =
      kesp_simulated_device::file(kesp_simulated_device::limit_text(55000));
  bool entries_given = false;
  std::vector<std::string> shared;
  bool auto_share = true;
  const char* replay = nullptr;
  bool replay_options = false;  // any of --speed, --loop, --lateness
  kesp_replay::ReplayOptions replaying;
  kesp_platform::PlatformOptions platform;
  std::vector<std::string> program;
};

// Fills `command`; returns an exit status when there is nothing to run.
std::optional<int> parse(int argc, char** argv, Command* command) {
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    const std::string option = argv[at];
    const bool has_value = at + 1 < argc;
    const bool entry_option = option == "--sensor" || option == "--thermlmt" ||
                              option == "--no-sensor" || option == "--no-thermlmt" ||
                              option == "--unopenable-sensor" || option == "--unopenable-thermlmt";
    command->entries_given = command->entries_given || entry_option;
    if (option == "--sensor" && has_value) {
      command->sensor = kesp_simulated_device::file(argv[++at]);
    } else if (option == "--thermlmt" && has_value) {
      command->limit = kesp_simulated_device::file(argv[++at]);
    } else if (option == "--share" && has_value) {
      const std::string problem = unusable_share(argv[++at]);
      if (!problem.empty()) {
        return usage_error(problem);
      }
      command->shared.emplace_back(argv[at]);
    } else if (option == "--no-sensor") {
      command->sensor = kesp_simulated_device::missing();
    } else if (option == "--no-thermlmt") {
      command->limit = kesp_simulated_device::missing();
    } else if (option == "--unopenable-sensor") {
      command->sensor = kesp_simulated_device::unopenable();
    } else if (option == "--unopenable-thermlmt") {
      command->limit = kesp_simulated_device::unopenable();
    } else if (option == "--replay" && has_value) {
      command->replay = argv[++at];
    } else if (option == "--speed" && has_value) {
      const std::optional<double> speed = speed_of(argv[++at]);
      if (!speed) {
        return usage_error("--speed needs a number above 0, got: " + shown(argv[at]));
      }
      command->replaying.speed = *speed;
      command->replay_options = true;
    } else if (option == "--loop") {
      command->replaying.loop = true;
      command->replay_options = true;
    } else if (option == "--lateness") {
      command->replaying.record_lateness = true;
      command->replay_options = true;
    } else if (kesp_platform::is_option(option)) {
      const bool takes_value = kesp_platform::takes_value(option);
      if (takes_value && !has_value) {
        return usage_error(option + " needs a value");
      }
      const std::string problem = kesp_platform::take_option(
          option, takes_value ? argv[++at] : nullptr, &command->platform);
      if (!problem.empty()) {
        return usage_error(problem);
      }
    } else if (option == "--no-auto-share") {
      command->auto_share = false;
    } else if (option == "--version") {
      (void)std::puts("kesp-simulate " KESP_SIMULATE_VERSION);
      return 0;
    } else if (option == "--help" || option == "-h") {
      for (const char* part : {kUsageToSensor, kesp::kSensorPath, kUsageToLimit, kesp::kLimitPath,
                               static_cast<const char*>(kUsageRest),
                               static_cast<const char*>(kesp_platform::kUsage)}) {
        (void)std::fputs(part, stdout);
      }
      return 0;
    } else if (option.compare(0, 1, "-") != 0) {
      // The program's name where an option should be: its -- left out.
      (void)std::fprintf(stderr,
                         "kesp-simulate: not an option: %s (a program goes after --: "
                         "kesp-simulate [OPTION]... -- %s [ARG]...)\n",
                         shown(option).c_str(), shown(option).c_str());
      return kUnusable;
    } else if (!has_value && value_options(option)) {
      return usage_error(shown(option) + " needs a value");
    } else {
      return usage_error("unknown option: " + shown(option));
    }
  }
  if (command->replay != nullptr && command->entries_given) {
    return usage_error("--replay gives both entries, and goes with no option that sets one");
  }
  if (command->replay == nullptr && command->replay_options) {
    return usage_error("--speed, --loop and --lateness need --replay FILE");
  }
  if (const std::string problem = kesp_platform::check(command->platform); !problem.empty()) {
    return usage_error(problem);
  }
  if (at + 1 >= argc) {
    return usage_error("no program to run");
  }
  command->program.assign(argv + at + 1, argv + argc);
  return std::nullopt;
}

int run(const Command& command, kesp_replay::Scenario* scenario) {
  const kesp_simulated_device::Entry sensor =
      scenario ? kesp_replay::sensor_entry(scenario->front()) : command.sensor;
  const kesp_simulated_device::Entry limit =
      scenario ? kesp_replay::limit_entry(scenario->front()) : command.limit;
  // Time zero of a replay is the program's start.
  std::optional<kesp_replay::Replay> replay;
  kesp_simulated_device::ProgramOptions options;
  options.shared_directories = command.shared;
  if (const std::string problem =
          kesp_platform::prepare(command.platform, "/proc/self/exe", &options.shared_directories);
      !problem.empty()) {
    return usage_error(problem);
  }
  if (const std::string problem =
          kesp_platform::bind_atrace(command.platform, &options.bound_files);
      !problem.empty()) {
    return usage_error(shown(problem));
  }
  // A replay whose recording holds the platform's answers plays them on
  // the simulated platform, from the first step's on; without the platform
  // (--platform-api) they are passed over, as no library could ask it.
  const bool replay_platform =
      scenario != nullptr && command.platform.api != 0 && kesp_replay::has_platform(*scenario);
  std::optional<kesp_replay::PlatformAnswer> first_answer;
  if (replay_platform) {
    first_answer = kesp_replay::platform_answer(scenario->front());
  }
  options.lay_out = [&command, &first_answer](const std::string& root) {
    kesp_platform::lay_out(command.platform, root);
    if (first_answer) {
      kesp_platform::place_answer(root, first_answer->headroom, first_answer->status);
    }
  };
  kesp_replay::ReplayOptions replaying = command.replaying;
  replaying.platform = replay_platform;
  std::string device_root;
  if (command.auto_share) {
    const char* path = std::getenv("PATH");
    const char* library_path = std::getenv("LD_LIBRARY_PATH");
    const char* class_path = std::getenv("CLASSPATH");
    for (std::string& directory : kesp_simulated_device::command_directories(
             command.program, path != nullptr ? path : "/usr/bin:/bin",
             library_path != nullptr ? library_path : "",
             class_path != nullptr ? class_path : "")) {
      // One inside a directory given with --share is seen with it.
      if (std::none_of(command.shared.begin(), command.shared.end(),
                       [&directory](const std::string& given) {
                         const std::filesystem::path inside =
                             std::filesystem::path(directory).lexically_relative(
                                 std::filesystem::absolute(given).lexically_normal());
                         return !inside.empty() && *inside.begin() != "..";
                       })) {
        options.shared_directories.push_back(std::move(directory));
      }
    }
  }
  // The program's output streams as it comes, for a watching probe.
  options.capture = false;
  options.on_exec = [&](const std::string& root) {
    device_root = root;
    if (scenario != nullptr) {
      replay.emplace(root, std::move(*scenario), replaying);
    }
  };
  std::string calls_problem;
  options.on_end = [&]() {
    if (replay) {
      replay->stop();
    }
    if (!device_root.empty()) {
      calls_problem = kesp_platform::take_calls(command.platform, device_root);
    }
  };
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_program(sensor, limit, command.program, options);
  if (!run.confined) {
    (void)std::fprintf(stderr, "kesp-simulate: %s\n", shown(run.problem).c_str());
    return kCannotSetUp;
  }
  if (run.start_failed && !run.missing_interpreter.empty()) {
    // The program is there; what its #! line names is not, on the device
    // or anywhere.
    struct stat status {};
    const bool on_host = ::stat(run.missing_interpreter.c_str(), &status) == 0;
    (void)std::fprintf(stderr,
                       "kesp-simulate: cannot run %s: the interpreter its #! line names, %s, %s\n",
                       shown(command.program[0]).c_str(), shown(run.missing_interpreter).c_str(),
                       on_host ? "is not on the simulated device (is its directory shared with "
                                 "--share?)"
                               : "does not exist");
  } else if (run.start_failed) {
    // run.output is the failed start's own line, which names the program.
    (void)std::fprintf(stderr, "kesp-simulate: %s%s\n", shown(run.output).c_str(),
                       run.exit_code == 127 ? " (is its directory shared with --share?)" : "");
  }
  if (replay && !replay->problem().empty()) {
    (void)std::fprintf(stderr, "kesp-simulate: the replay stopped early: %s\n",
                       shown(replay->problem()).c_str());
    return kCannotSetUp;
  }
  if (!calls_problem.empty()) {
    (void)std::fprintf(stderr, "kesp-simulate: %s\n", calls_problem.c_str());
    return kCannotSetUp;
  }
  if (replay && command.replaying.record_lateness) {
    (void)std::fprintf(stderr, "kesp-simulate: %s\n",
                       kesp_replay::lateness_summary(replay->lateness()).c_str());
  }
  // As a shell reports a command's end.
  return run.signal != 0 ? 128 + run.signal : run.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  if (const std::optional<int> status = parse(argc, argv, &command)) {
    return *status;
  }
  std::optional<kesp_replay::Scenario> scenario;
  if (command.replay != nullptr) {
    try {
      scenario = kesp_replay::read_scenario(command.replay);
      const std::string warning = kesp_recording::degrees_warning(*scenario, command.replay);
      if (!warning.empty()) {
        (void)std::fprintf(stderr, "kesp-simulate: warning: %s\n", warning.c_str());
      }
    } catch (const kesp_recording::RecordingError& error) {
      (void)std::fprintf(stderr, "kesp-simulate: %s\n", error.what());
      return kUnusable;
    }
  }
  try {
    return run(command, scenario ? &*scenario : nullptr);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "kesp-simulate: %s\n", shown(error.what()).c_str());
    return kCannotSetUp;
  }
}
