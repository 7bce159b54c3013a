// SPDX-License-Identifier: Apache-2.0
// Runs code in a child process whose root directory is a SimulatedDevice, so that
// the library, loaded beforehand and unchanged, reads the simulated device's entries
// through its own fixed paths.
#ifndef KESP_SIMULATED_DEVICE_DEVICE_RUN_H
#define KESP_SIMULATED_DEVICE_DEVICE_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "simulated_device.h"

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
  int exit_code = -1;               // of the child; -1 when a signal ended it
  int signal = 0;                   // the signal that ended it, if one did (run_on_device)
  bool body_threw = false;          // the body threw; `output` then holds its message
  bool start_failed = false;        // run_program could not exec the program; `output`
                                    // says why, exit_code is 127 (not found) or 126
  std::string missing_interpreter;  // start_failed for want of the interpreter
                                    // the program's #! line names: its path
  std::string output;               // what the body returned, or printed when captured
  std::string error_output;         // what the child wrote to standard error, if captured
};

struct DeviceRunOptions {
  // Whether standard output is captured into DeviceRun::output, and
  // standard error into DeviceRun::error_output; what is not captured is
  // shared with the caller.
  bool capture_output = false;
  bool capture_errors = true;
};

// Forks; the child chroots to `root` (inside a new user namespace when not
// root), runs `body` with "/" as the root to place entries under, and
// exits. The body must not return into the caller's code: it runs to
// completion in the child, and an exception it throws ends the child.
DeviceRun run_on_device(const std::string& root, const std::function<std::string()>& body,
                        const DeviceRunOptions& confinement = {});

// A host file seen in the device at a path of the device's own, writable:
// what a program there writes to it reaches the host as it is written.
struct BoundFile {
  std::string host;    // absolute, and a regular file now
  std::string device;  // under a directory that the device's lay-out makes
};

struct ProgramOptions {
  // Host directories that stay visible inside the device, at the same paths:
  // a program run there needs its own files and its libraries. Each must exist.
  std::vector<std::string> shared_directories;
  // Host files bound in at their device paths, after the lay-out.
  std::vector<BoundFile> bound_files;
  // Standard output and standard error captured into DeviceRun, or shared
  // with the caller.
  bool capture = true;
  // Called in the caller's process once the program is exec'd (or ended
  // without it), while it runs, with a path that leads to the device's root
  // from the caller's process: the moment to start what must happen beside
  // it, such as a replay, which writes the entries under that path.
  std::function<void(const std::string& root)> on_exec;
  // Called in the run's own process once the device is laid out, before
  // anything is bound into it or the program starts, with the device's root:
  // the moment to put further files on the device. What it throws stops the
  // run as a step of its set-up that failed.
  std::function<void(const std::string& root)> lay_out;
  // Called once the program and everything it started have ended, while the
  // path given to on_exec still leads to the device: the moment to stop
  // what on_exec started.
  std::function<void()> on_end;
};

// Runs a program on a simulated device of its own with `sensor` and `limit`
// at the entries, the system's directories (/usr, /etc and the like)
// read-only, /dev/null, /dev/zero, /dev/full and /dev/urandom, and the shared
// directories, so that a dynamically linked program starts. The device is a
// memory file system in a mount namespace of the run's own, which nothing on
// the host sees and which goes with the run, however it ends; it is that
// namespace's root (pivot_root), the host's detached. The program holds no
// capability on the host and gains none (docs/simulated-device.md says what
// that confines and what not). It runs in a PID namespace under a small
// init of this library's: when it ends, everything it started is ended too,
// and when the caller's process dies, even by SIGKILL, the program and all
// it started die with it. SIGINT, SIGTERM, SIGHUP and SIGQUIT that reach
// the caller's process or its process group reach the program once: it is
// in a process group of its own, and the init passes each on; a copy to
// the caller and one to its group from the same sender are one. Those
// ignored when run_program is called stay ignored, for the caller and the
// program. The program inherits the caller's descriptors as they are, its
// signal mask, and none of the simulated device's. It starts in the
// caller's working directory where that is shared. exit_code is the
// program's, 128+N when signal N ended it, as a shell gives it.
DeviceRun run_program(const Entry& sensor, const Entry& limit, const std::vector<std::string>& argv,
                      const ProgramOptions& options = {});

// Links "self", "thread-self" and this process's PID in `proc`, a device's
// /proc, to the same process's entries under `host_proc`, a procfs as the
// device sees it, so that a program there finds its own entries. A link
// already there is kept when it leads the same way. Returns why not, or "".
std::string link_process_entries(const std::string& proc, const std::string& host_proc);

// Gives this process the right to mount, in a mount namespace it makes
// next: a user namespace of its own, its ids mapped onto themselves, unless
// it holds CAP_SYS_ADMIN and CAP_SYS_CHROOT already, as root does and a
// program on a simulated device does not. Returns why not, or "".
std::string take_mount_rights();

// Whether a host path lies in the system's directories that run_program
// shows on every device (/usr, /lib, /etc and the like), as written.
bool shown_on_every_device(const std::string& path);

// The root as the body sees it.
inline constexpr const char* kDeviceRoot = "/";

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_DEVICE_RUN_H
