// Runs code in a child process whose root directory is a SimulatedDevice, so that
// the library, loaded beforehand and unchanged, reads the simulated device's entries
// through its own fixed paths.
#ifndef KESP_SIMULATED_DEVICE_DEVICE_RUN_H
#define KESP_SIMULATED_DEVICE_DEVICE_RUN_H

#include <functional>
#include <string>
#include <vector>

namespace kesp_simulated_device {

// The child reports how far it got on a channel of its own, which the body's
// program never inherits: an exit status, whatever its value, is the body's
// or the program's, never read as the simulated device's.
struct DeviceRun {
  // False when the child could not be confined to the root, or run_program
  // could not set up the program's run; `problem` then says why and what to
  // do. Nothing of the body ran.
  bool confined = false;
  std::string problem;
  int exit_code = -1;         // of the child; -1 when a signal ended it
  int signal = 0;             // the signal that ended it, if one did
  bool body_threw = false;    // the body threw; `output` then holds its message
  bool start_failed = false;  // run_program could not exec the program; `output`
                              // says why, exit_code is 127 (not found) or 126
  std::string output;         // what the body returned, or printed when captured
  std::string error_output;   // what the child wrote to standard error, if captured
};

struct DeviceRunOptions {
  // Host directories that stay visible inside the root, at the same paths:
  // a program run in the root needs its own files and its libraries.
  std::vector<std::string> shared_directories;
  // Whether standard output is captured into DeviceRun::output, and
  // standard error into DeviceRun::error_output; what is not captured is
  // shared with the caller.
  bool capture_output = false;
  bool capture_errors = true;
  // Called in the caller's process once the child has exec'd a program (or
  // ended without one), while the program runs: the moment to start what
  // must happen beside it, such as a replay.
  std::function<void()> on_exec;
};

// Forks; the child chroots to `root` (inside a new user namespace when not
// root), runs `body` with "/" as the root to place entries under, and
// exits. The body must not return into the caller's code: it runs to
// completion in the child, and an exception it throws ends the child.
DeviceRun run_on_device(const std::string& root, const std::function<std::string()>& body,
                        const DeviceRunOptions& confinement = {});

// Runs a program inside `root`, with the system's directories (/usr, /etc
// and the like) and `shared_directories` visible, so that a dynamically
// linked program starts. Standard output and standard error are captured,
// or with `capture` false shared with the caller; exit_code and signal are
// the program's. The program inherits the caller's descriptors as they are,
// and none of the simulated device's. It starts in the caller's working directory
// where that is shared. A shared directory must exist; the host's procfs is
// bound in so that the program's /proc/self works, beside the driver's
// entries in the device's /proc. `on_exec` is as in DeviceRunOptions.
DeviceRun run_program(const std::string& root, const std::vector<std::string>& argv,
                      const std::vector<std::string>& shared_directories = {}, bool capture = true,
                      const std::function<void()>& on_exec = {});

// Links "self", "thread-self" and this process's PID in `proc`, a device's
// /proc, to the same names under `host_proc`, the host's procfs as the device
// sees it, so that a program there finds its own entries. The device's
// directory outlives a run and is shared with others run in it, so a link
// already there is kept when it leads the same way. Returns why not, or "".
std::string link_process_entries(const std::string& proc, const std::string& host_proc);

// The root as the body sees it.
inline constexpr const char* kDeviceRoot = "/";

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_DEVICE_RUN_H
