#include "device_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kesp_simulated_device {
namespace {

// The child reports on a channel of its own: a memory file, close-on-exec,
// that no program it runs inherits, so nothing a program does (its exit
// status included) can pass for a report of the simulated device's. The report is
// a tag, then text:
//   'P' problem         the child could not be confined; nothing ran
//   'C'                 confined: the body runs now, or the program is exec'd
// and after 'C' at most one of
//   'R' returned text   the body returned
//   'T' message         the body threw
//   'X' message         run_program: the program could not be started
//   'I' path\0message   run_program: likewise, for want of the interpreter
//                       at `path` that its #! line names
//   'P' problem         run_program: a step of its set-up failed
// A report that stops after 'C' means the body ended the child itself, or
// the program ran.
constexpr char kProblem = 'P';
constexpr char kConfined = 'C';
constexpr char kReturned = 'R';
constexpr char kThrew = 'T';
constexpr char kNotStarted = 'X';
// 'I' interpreter\0message: run_program: the program could not be started
// because the interpreter its #! line names is not on the device.
constexpr char kNoInterpreter = 'I';

int memory_file(const char* name) { return ::memfd_create(name, MFD_CLOEXEC); }

std::string read_all(int fd) {
  std::string text;
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    return text;
  }
  char chunk[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      text.append(chunk, static_cast<std::size_t>(n));
    }
  }
  return text;
}

void write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    written += static_cast<std::size_t>(n);
  }
}

void report(int channel, char tag, const std::string& text = {}) {
  write_all(channel, std::string(1, tag) + text);
}

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

bool write_text(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "we");
  if (file == nullptr) {
    return false;
  }
  const bool ok = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && ok;
}

void close_all(std::initializer_list<int> descriptors) {
  for (const int fd : descriptors) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

pid_t wait_for(pid_t child, int* status, int flags = 0) {
  pid_t waited = -1;
  do {
    waited = ::waitpid(child, status, flags);
  } while (waited < 0 && errno == EINTR);
  return waited;
}

// The capabilities a run needs of its own: mounting (the device, its binds)
// and chroot.
constexpr unsigned kRunCapabilities = (1U << CAP_SYS_ADMIN) | (1U << CAP_SYS_CHROOT);

// Whether this process holds both already, as root does, and as a program
// run on a simulated device does (keep_mount_rights_across_exec): a run
// inside another then needs no user namespace, which the kernel would
// refuse it, as it refuses one to any process in a chroot.
bool holds_run_capabilities() {
  if (::geteuid() == 0) {
    return true;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capget, &header, data) == 0 &&
         (data[0].effective & kRunCapabilities) == kRunCapabilities;
}

// A user namespace gives an unprivileged process the right to chroot. The
// caller's own ids are mapped onto themselves, so files it creates in the
// root keep their owner.
std::string enter_user_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER) != 0) {
    if (errno == EPERM && on_simulated_device()) {
      return failure("unshare(CLONE_NEWUSER)") +
             ": the kernel gives no user namespace to a process in a chroot, and this one "
             "runs on a simulated device, which is one; a run inside it needs CAP_SYS_ADMIN "
             "and CAP_SYS_CHROOT, which kesp-simulate leaves to the programs it runs";
    }
    return failure("unshare(CLONE_NEWUSER)") +
           "; run as root, or allow unprivileged user namespaces "
           "(sysctl kernel.unprivileged_userns_clone=1 and user.max_user_namespaces > 0)";
  }
  if (!write_text("/proc/self/setgroups", "deny") ||
      !write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return failure("mapping ids in the new user namespace");
  }
  return {};
}

std::string confine_to(const std::string& root) {
  if (!holds_run_capabilities()) {
    std::string problem = enter_user_namespace();
    if (!problem.empty()) {
      return problem;
    }
  }
  if (::chroot(root.c_str()) != 0) {
    return failure("chroot(" + root + ")");
  }
  if (::chdir("/") != 0) {
    return failure("chdir(/)");
  }
  return {};
}

[[noreturn]] void run_child(const std::string& root, const std::function<std::string()>& body,
                            int channel, int errors, int output) {
  if ((errors >= 0 && ::dup2(errors, STDERR_FILENO) < 0) ||
      (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0)) {
    report(channel, kProblem, failure("redirecting the standard streams"));
    ::_exit(1);
  }
  const std::string problem = confine_to(root);
  if (!problem.empty()) {
    report(channel, kProblem, problem);
    ::_exit(1);
  }
  report(channel, kConfined);
  int code = 0;
  try {
    report(channel, kReturned, body());
  } catch (const std::exception& error) {
    report(channel, kThrew, std::string("the body threw: ") + error.what());
    code = 1;
  }
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  ::_exit(code);
}

std::string how_it_ended(const DeviceRun& run) {
  return run.signal != 0 ? "killed by signal " + std::to_string(run.signal)
                         : "exit status " + std::to_string(run.exit_code);
}

// Reads the child's report into `run`, whose exit status is known.
void take_report(const std::string& report, DeviceRun* run) {
  if (report.empty() || report[0] != kConfined) {
    const std::string why = !report.empty() && report[0] == kProblem
                                ? report.substr(1)
                                : "it ended during set-up, " + how_it_ended(*run);
    run->problem =
        "the simulated device could not confine a child process to its device root: " + why;
    return;
  }
  const char outcome = report.size() > 1 ? report[1] : '\0';
  const std::string text = report.size() > 2 ? report.substr(2) : std::string();
  if (outcome == kProblem) {
    run->problem = "the simulated device could not set up the program's run: " + text;
    return;
  }
  run->confined = true;
  run->body_threw = outcome == kThrew;
  run->start_failed = outcome == kNotStarted || outcome == kNoInterpreter;
  if (outcome == kReturned || outcome == kThrew || outcome == kNotStarted) {
    run->output = text;
  } else if (outcome == kNoInterpreter) {
    const std::size_t end = text.find('\0');
    run->missing_interpreter = text.substr(0, end);
    run->output = end == std::string::npos ? std::string() : text.substr(end + 1);
  }
}

void take_status(int status, DeviceRun* run) {
  if (WIFEXITED(status)) {
    run->exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run->signal = WTERMSIG(status);
  }
}

// ---- run_program: the program's own device, in namespaces of the run's own ----
//
// The processes of a run:
//   the caller     replays, and passes on the stop signals sent to it
//   the keeper     its child: makes the namespaces and the device, chroots
//                  into it, hands the caller the device's root and waits
//   the init       the keeper's child, PID 1 of the run's PID namespace:
//                  passes the caller's signals on to the program and reaps
//   the program    the init's child, exec'd
// Each of the keeper and the init dies with its parent (PR_SET_PDEATHSIG),
// and when the init ends, the kernel ends every other process of the PID
// namespace. The device is a tmpfs in the keeper's mount namespace: nothing
// of it is on the host, and it goes when the last of the run's processes
// and the caller's descriptor of its root are gone.

// What a dynamically linked program needs to start: its loader, libraries
// and the loader's configuration. On a merged-/usr system most of these are
// symbolic links into /usr, and are recreated as such.
const char* const kSystemDirectories[] = {"/usr",    "/lib", "/lib64", "/lib32",
                                          "/libx32", "/bin", "/sbin",  "/etc"};

// The host's device nodes a program may take for granted.
const char* const kDeviceNodes[] = {"/dev/null", "/dev/zero", "/dev/full", "/dev/urandom"};

// Where a procfs appears inside the device: the PID namespace's own, or the
// host's where a fresh one may not be mounted. The device's /proc holds the
// driver's entries, so only the names by which a process finds its own
// entries lead here: the loader resolves $ORIGIN through /proc/self/exe, and
// sanitizer runtimes list /proc/<pid>/task.
constexpr const char* kProcfs = "/.procfs";

// Where the keeper mounts the device's tmpfs before it becomes the root:
// any directory will do, as the keeper's mount namespace is its own and
// what the tmpfs covers is reached through descriptors opened before.
// Not one that is bound into the device, though: a bind of a directory
// that the tmpfs covers would bind the tmpfs.
const char* const kMountPoints[] = {"/tmp", "/mnt", "/var/tmp", "/media", "/srv", "/opt"};

// A stop signal that the caller passes on to the init carries this value,
// so that the init can tell it from a copy sent to the whole process group,
// which the program has had already.
constexpr int kPassedOn = 0x6b657370;

// The stop signals passed on to the program.
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the keeper binds into the device: a host directory or device node,
// held open from before the tmpfs covers anything, or a symbolic link.
struct Source {
  std::string path;  // inside the device, the same as on the host
  int fd = -1;       // O_PATH, of what is bound
  std::string link;  // a symbolic link's target, recreated in place of a bind
  bool directory = false;
  bool read_only = false;
};

// Makes a bind mount read-only. Inside a user namespace the kernel refuses
// a remount that would drop a flag the host's mount has (nosuid, nodev,
// noexec, the atime ones), so those are kept as they are.
std::string make_read_only(const std::string& path) {
  struct statvfs status {};
  if (::statvfs(path.c_str(), &status) != 0) {
    return failure("statvfs " + path);
  }
  unsigned long flags = MS_BIND | MS_REMOUNT | MS_RDONLY;
  const std::pair<unsigned long, unsigned long> kept[] = {
      {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
      {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
  for (const auto& [has, keep] : kept) {
    if ((status.f_flag & has) != 0) {
      flags |= keep;
    }
  }
  if (::mount(nullptr, path.c_str(), nullptr, flags, nullptr) != 0) {
    return failure("making " + path + " read-only");
  }
  return {};
}

// The directory where this process finds a procfs: /proc on a host, or
// the device's kProcfs for a run inside another (where /proc holds the
// driver's entries and a link, "self", into kProcfs).
std::string procfs_directory() {
  char target[256] = {};
  const ssize_t length = ::readlink("/proc/self", target, sizeof target - 1);
  const char* slash = length > 0 ? std::strrchr(target, '/') : nullptr;
  if (slash == nullptr || slash == target) {
    return "/proc";
  }
  return {target, static_cast<std::size_t>(slash - target)};
}

// Opens what is bound into the device. A system directory or device node
// the host lacks is left out; a shared directory must be one.
std::string open_sources(const std::vector<std::string>& shared, std::vector<Source>* sources) {
  const auto add = [sources](const std::string& path, const std::string& inside, bool directory,
                             bool read_only, bool optional) -> std::string {
    // The emulator that runs a cross build's tests takes an absolute path
    // into its sysroot where the sysroot has it (/lib, say); the host's own
    // is reached through /proc/self/root.
    const std::string host = "/proc/self/root" + path;
    Source source;
    source.path = inside;
    source.directory = directory;
    source.read_only = read_only;
    struct stat status {};
    if (::lstat(host.c_str(), &status) != 0) {
      return optional && errno == ENOENT ? std::string() : failure("sharing " + path);
    }
    if (optional && directory && S_ISLNK(status.st_mode)) {
      std::error_code error;
      source.link = std::filesystem::read_symlink(host, error).string();
      if (error) {
        return "reading the link " + path + ": " + error.message();
      }
    } else {
      source.fd = ::open(host.c_str(), O_PATH | O_CLOEXEC);
      if (source.fd < 0 || ::fstat(source.fd, &status) != 0) {
        return failure("sharing " + path);
      }
      if (directory != (S_ISDIR(status.st_mode) != 0)) {
        return "sharing " + path + (directory ? ": not a directory" : ": a directory");
      }
    }
    sources->push_back(std::move(source));
    return {};
  };
  std::vector<std::string> problems;
  for (const char* directory : kSystemDirectories) {
    problems.push_back(add(directory, directory, true, true, true));
  }
  for (const char* node : kDeviceNodes) {
    problems.push_back(add(node, node, false, false, true));
  }
  problems.push_back(add(procfs_directory(), kProcfs, true, false, false));
  // The system's directories are for reading only; those shared on request
  // stay writable, for a program's output.
  for (const std::string& directory : shared) {
    problems.push_back(add(directory, directory, true, false, false));
  }
  for (const std::string& problem : problems) {
    if (!problem.empty()) {
      return problem;
    }
  }
  return {};
}

std::string bind_into(const std::string& root, const Source& source) {
  const std::string inside = root + source.path;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(inside).parent_path(), error);
  if (error) {
    return "making " + inside + ": " + error.message();
  }
  if (!source.link.empty()) {
    std::filesystem::create_symlink(source.link, inside, error);
    return error ? "copying the link " + source.path + ": " + error.message() : std::string();
  }
  if (source.directory) {
    std::filesystem::create_directories(inside, error);
  } else {
    const int fd = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      return failure("making " + inside);
    }
    ::close(fd);
  }
  if (error) {
    return "making " + inside + ": " + error.message();
  }
  const std::string held = "/proc/self/fd/" + std::to_string(source.fd);
  if (::mount(held.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return failure("bind-mounting " + source.path);
  }
  return source.read_only ? make_read_only(inside) : std::string();
}

// The keeper's set-up: namespaces, the device in a tmpfs, the binds, the
// chroot. Returns why not, or "".
std::string make_device(const Entry& sensor, const Entry& limit,
                        const std::vector<std::string>& shared, const ProgramOptions& options) {
  if (!holds_run_capabilities()) {
    std::string problem = enter_user_namespace();
    if (!problem.empty()) {
      return problem;
    }
  }
  if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
    return failure("unshare(CLONE_NEWNS | CLONE_NEWPID)");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failure("making mounts private");
  }
  std::vector<Source> sources;
  std::string problem = open_sources(shared, &sources);
  const char* const* point = std::find_if(
      std::begin(kMountPoints), std::end(kMountPoints), [&sources](const char* directory) {
        struct stat status {};
        if (::stat(directory, &status) != 0 || !S_ISDIR(status.st_mode)) {
          return false;
        }
        return std::none_of(sources.begin(), sources.end(), [&status](const Source& source) {
          struct stat bound {};
          return source.fd >= 0 && ::fstat(source.fd, &bound) == 0 &&
                 bound.st_dev == status.st_dev && bound.st_ino == status.st_ino;
        });
      });
  if (problem.empty() && point == std::end(kMountPoints)) {
    problem =
        "no directory to mount the device on that is not shared (/tmp, /mnt, /var/tmp, "
        "/media, /srv or /opt)";
  }
  if (problem.empty() &&
      ::mount("kesp-device", *point, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    problem = failure("mounting a tmpfs for the device");
  }
  if (problem.empty()) {
    try {
      lay_out(*point, sensor, limit);
      if (options.lay_out) {
        options.lay_out(*point);
      }
    } catch (const std::exception& error) {
      problem = std::string("laying out the device: ") + error.what();
    }
  }
  for (const Source& source : sources) {
    if (problem.empty()) {
      problem = bind_into(*point, source);
    }
    close_all({source.fd});
  }
  if (problem.empty() && ::chroot(*point) != 0) {
    problem = failure("chroot");
  }
  if (problem.empty() && ::chdir("/") != 0) {
    problem = failure("chdir(/)");
  }
  return problem;
}

// A program run inside a user namespace loses every right there when it is
// exec'd, since its ids are not 0 in it. Keeping CAP_SYS_ADMIN and
// CAP_SYS_CHROOT, as ambient capabilities, lets it still take a device of
// its own (private_device.h) and run a program on a simulated device of its
// own, as a program run by root can.
std::string keep_mount_rights_across_exec() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return failure("capget");
  }
  data[0].inheritable |= kRunCapabilities;
  if (::syscall(SYS_capset, &header, data) != 0) {
    return failure("capset");
  }
  for (const auto& [capability, name] :
       {std::pair<int, const char*>{CAP_SYS_ADMIN, "CAP_SYS_ADMIN"},
        std::pair<int, const char*>{CAP_SYS_CHROOT, "CAP_SYS_CHROOT"}}) {
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, capability, 0, 0) != 0) {
      return failure(std::string("raising ") + name + " as an ambient capability");
    }
  }
  return {};
}

// The interpreter that the #! line of the file at `path` names, or "".
std::string interpreter_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return {};
  }
  char line[256] = {};
  const ssize_t got = ::read(fd, line, sizeof line - 1);
  ::close(fd);
  if (got < 2 || line[0] != '#' || line[1] != '!') {
    return {};
  }
  const std::string text(line + 2, static_cast<std::size_t>(got - 2));
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) {
    return {};
  }
  return text.substr(start, text.find_first_of(" \t\n", start) - start);
}

// Why execvp(name) failed with ENOENT though the program is there: the
// first file of that name that execvp tried, in the directories of PATH
// for a bare name, whose #! interpreter is missing. Returns that
// interpreter, or "" when the program itself is missing.
std::string missing_interpreter(const std::string& name) {
  std::vector<std::string> candidates;
  if (name.find('/') != std::string::npos) {
    candidates.push_back(name);
  } else {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/bin:/usr/bin";
    for (std::size_t at = 0; at <= directories.size();) {
      const std::size_t end = std::min(directories.find(':', at), directories.size());
      const std::string directory = directories.substr(at, end - at);
      candidates.push_back((directory.empty() ? "." : directory) + "/" + name);
      at = end + 1;
    }
  }
  for (const std::string& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) != 0) {
      continue;
    }
    std::string interpreter = interpreter_of(candidate);
    if (!interpreter.empty() && ::access(interpreter.c_str(), F_OK) != 0) {
      return interpreter;
    }
  }
  return {};
}

// The signals as the caller had them, which the program gets back.
struct CallerSignals {
  sigset_t mask{};
  bool child_ignored = false;  // SIGCHLD, which the run needs at its default
  sigset_t watched{};          // the stop signals not ignored, and SIGCHLD
};

// Holds back the run's signals for a signalfd, so that neither the caller
// nor the keeper nor the init is ended by one; a stop signal ignored stays
// ignored, and is not held back, since a held one would be queued.
CallerSignals hold_signals() {
  CallerSignals caller;
  (void)sigemptyset(&caller.watched);
  (void)sigaddset(&caller.watched, SIGCHLD);
  for (const int signal : kStopSignals) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) {
      (void)sigaddset(&caller.watched, signal);
    }
  }
  struct sigaction child {};
  if (::sigaction(SIGCHLD, nullptr, &child) == 0 && child.sa_handler == SIG_IGN) {
    caller.child_ignored = true;
    child.sa_handler = SIG_DFL;
    (void)::sigaction(SIGCHLD, &child, nullptr);
  }
  (void)::sigprocmask(SIG_BLOCK, &caller.watched, &caller.mask);
  return caller;
}

void restore_signals(const CallerSignals& caller) {
  if (caller.child_ignored) {
    struct sigaction child {};
    child.sa_handler = SIG_IGN;
    (void)::sigaction(SIGCHLD, &child, nullptr);
  }
  (void)::sigprocmask(SIG_SETMASK, &caller.mask, nullptr);
}

bool is_stop_signal(int signal) {
  return std::find(std::begin(kStopSignals), std::end(kStopSignals), signal) !=
         std::end(kStopSignals);
}

// Dies with the process that forked this one; false when that one is gone
// already. `still_there` is a descriptor of which the parent alone holds
// the other end, or -1 where getppid() tells.
bool die_with_parent(pid_t parent, int still_there) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
    return false;
  }
  if (still_there < 0) {
    return ::getppid() == parent;
  }
  pollfd end{still_there, POLLIN, 0};
  return ::poll(&end, 1, 0) == 0;
}

// The program, in the init's child: its own entries, the caller's signals
// back, the working directory, then exec.
[[noreturn]] void start_program(const std::vector<std::string>& program,
                                const std::string& working_directory, const CallerSignals& caller,
                                int channel) {
  std::string problem = link_process_entries("/proc", kProcfs);
  if (problem.empty() && ::geteuid() != 0) {
    problem = keep_mount_rights_across_exec();
  }
  if (!problem.empty()) {
    report(channel, kProblem, problem);
    ::_exit(1);
  }
  // The caller's working directory, where it is shared, so that its
  // relative paths (and the program's own output files) mean the same
  // inside; otherwise the root of the device.
  if (!working_directory.empty()) {
    (void)::chdir(working_directory.c_str());
  }
  std::vector<char*> args;
  args.reserve(program.size() + 1);
  for (const std::string& arg : program) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  restore_signals(caller);
  ::execvp(args[0], args.data());
  const int exec_error = errno;
  const std::string interpreter = exec_error == ENOENT ? missing_interpreter(program[0]) : "";
  const std::string message = "cannot run " + program[0] + ": " + std::strerror(exec_error);
  if (interpreter.empty()) {
    report(channel, kNotStarted, message);
  } else {
    report(channel, kNoInterpreter, interpreter + '\0' + message);
  }
  // As a shell reports a command it cannot run.
  ::_exit(exec_error == ENOENT ? 127 : 126);
}

// As a shell gives a status: the exit code, or 128+N for signal N.
int shell_status(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// The init, PID 1 of the run: starts the program, passes on the signals
// the caller sends, reaps what is orphaned, and ends with the program,
// which ends the rest of the namespace.
[[noreturn]] void run_init(const std::vector<std::string>& program,
                           const std::string& working_directory, const CallerSignals& caller,
                           int channel, int exec_end) {
  // A fresh procfs of the namespace over the host's, where one may be
  // mounted, so that /proc/<pid> numbers are the program's own.
  (void)::mount("proc", kProcfs, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
  const int signals = ::signalfd(-1, &caller.watched, SFD_CLOEXEC);
  if (signals < 0) {
    report(channel, kProblem, failure("signalfd"));
    ::_exit(1);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    start_program(program, working_directory, caller, channel);
  }
  close_all({exec_end});
  if (child < 0) {
    report(channel, kProblem, failure("fork"));
    ::_exit(1);
  }
  // A stop signal sent to the whole process group reaches the program
  // itself, and the caller passes on its own copy of it too. The two come
  // within moments of each other, in either order: timeout(1) signals the
  // caller and then the group, and the caller's copy may come first on a
  // busy machine. So a copy the caller passed on waits kGroupWindow for the
  // group's, and is passed to the program only if none came; one that
  // follows the group's within kGroupWindow is not passed on.
  using Clock = std::chrono::steady_clock;
  constexpr auto kGroupWindow = std::chrono::milliseconds(200);
  Clock::time_point reached_group[NSIG] = {};
  Clock::time_point waiting_since[NSIG] = {};  // a passed-on copy's arrival, or none
  for (;;) {
    int wait_ms = -1;
    for (const int signal : kStopSignals) {
      if (waiting_since[signal] != Clock::time_point{}) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(waiting_since[signal] +
                                                                       kGroupWindow - Clock::now());
        const int left_ms = std::max(0, static_cast<int>(left.count()));
        wait_ms = wait_ms < 0 ? left_ms : std::min(wait_ms, left_ms);
      }
    }
    pollfd ready{signals, POLLIN, 0};
    const int polled = ::poll(&ready, 1, wait_ms);
    for (const int signal : kStopSignals) {
      if (waiting_since[signal] != Clock::time_point{} &&
          Clock::now() - waiting_since[signal] >= kGroupWindow) {
        waiting_since[signal] = {};
        (void)::kill(child, signal);
      }
    }
    signalfd_siginfo info{};
    if (polled <= 0 || ::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
      continue;
    }
    const int signal = static_cast<int>(info.ssi_signo);
    if (is_stop_signal(signal)) {
      const auto now = Clock::now();
      if (info.ssi_code != SI_QUEUE || info.ssi_int != kPassedOn) {
        reached_group[signal] = now;
        waiting_since[signal] = {};
      } else if (now - reached_group[signal] > kGroupWindow &&
                 waiting_since[signal] == Clock::time_point{}) {
        waiting_since[signal] = now;
      }
      continue;
    }
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = wait_for(-1, &status, WNOHANG)) > 0) {
      if (reaped == child) {
        ::_exit(shell_status(status));
      }
    }
  }
}

bool send_descriptor(int socket, int fd, pid_t init) {
  char control[CMSG_SPACE(sizeof(int))] = {};
  iovec data{&init, sizeof init};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return ::sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof init);
}

// The device's root and the init's PID, or -1 when the keeper ended first.
int receive_descriptor(int socket, pid_t* init) {
  char control[CMSG_SPACE(sizeof(int))] = {};
  pid_t received = -1;
  iovec data{&received, sizeof received};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t n = 0;
  do {
    n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (n != static_cast<ssize_t>(sizeof received) || header == nullptr ||
      header->cmsg_type != SCM_RIGHTS) {
    return -1;
  }
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  *init = received;
  return fd;
}

// The keeper: makes the device, starts the init, hands the caller the
// device's root, and waits for the init.
[[noreturn]] void run_keeper(pid_t caller_pid, const Entry& sensor, const Entry& limit,
                             const std::vector<std::string>& program,
                             const std::string& working_directory,
                             const std::vector<std::string>& shared, const ProgramOptions& options,
                             const CallerSignals& caller, int channel, int errors, int output,
                             int socket, int exec_end) {
  if ((errors >= 0 && ::dup2(errors, STDERR_FILENO) < 0) ||
      (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0)) {
    report(channel, kProblem, failure("redirecting the standard streams"));
    ::_exit(1);
  }
  std::string problem = make_device(sensor, limit, shared, options);
  // Only now: entering a user namespace clears the parent-death signal.
  if (!die_with_parent(caller_pid, -1)) {
    ::_exit(1);
  }
  // "." after the chroot's chdir("/"): an emulator would take "/" into its sysroot.
  const int root = problem.empty() ? ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  if (problem.empty() && root < 0) {
    problem = failure("opening the device's root");
  }
  int alive[2] = {-1, -1};
  if (problem.empty() && ::pipe2(alive, O_CLOEXEC) != 0) {
    problem = failure("pipe2");
  }
  if (!problem.empty()) {
    report(channel, kProblem, problem);
    ::_exit(1);
  }
  report(channel, kConfined);
  const pid_t keeper = ::getpid();
  const pid_t init = ::fork();
  if (init == 0) {
    close_all({alive[1], socket, root});
    if (!die_with_parent(keeper, alive[0])) {
      ::_exit(1);
    }
    close_all({alive[0]});
    run_init(program, working_directory, caller, channel, exec_end);
  }
  close_all({alive[0], exec_end});
  if (init < 0) {
    report(channel, kProblem, failure("fork"));
    ::_exit(1);
  }
  (void)send_descriptor(socket, root, init);
  close_all({socket, root});
  int status = 0;
  ::_exit(wait_for(init, &status) == init ? shell_status(status) : 1);
}

// Returns once the other end of a close-on-exec pipe is closed everywhere.
void await_exec(int read_end) {
  char byte = 0;
  for (;;) {
    const ssize_t n = ::read(read_end, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) {
      return;
    }
  }
}

// Whether a stop signal the caller got is one for the program: one sent by
// another process to the caller's PID or its group. The terminal's signals
// (SI_KERNEL) reach the program's process group already, as do those sent
// by the program's own processes to theirs.
bool for_the_program(const signalfd_siginfo& info, const struct stat& run_namespace) {
  if (info.ssi_code == SI_KERNEL) {
    return false;
  }
  struct stat sender {};
  const std::string path = "/proc/" + std::to_string(info.ssi_pid) + "/ns/pid";
  return ::stat(path.c_str(), &sender) != 0 || sender.st_ino != run_namespace.st_ino ||
         sender.st_dev != run_namespace.st_dev;
}

// The caller's side while the program runs: passes the stop signals on to
// the init until the keeper ends; returns the keeper's status.
int pass_signals_until_end(pid_t keeper, pid_t init, const CallerSignals& caller) {
  const int signals = ::signalfd(-1, &caller.watched, SFD_CLOEXEC);
  struct stat run_namespace {};
  const bool known = init > 0 && ::stat(("/proc/" + std::to_string(init) + "/ns/pid").c_str(),
                                        &run_namespace) == 0;
  int status = 0;
  for (;;) {
    const pid_t waited = wait_for(keeper, &status, signals >= 0 ? WNOHANG : 0);
    if (waited == keeper || (waited < 0 && errno != EINTR)) {
      break;
    }
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
      continue;
    }
    const int signal = static_cast<int>(info.ssi_signo);
    if (is_stop_signal(signal) && known && for_the_program(info, run_namespace)) {
      sigval value{};
      value.sival_int = kPassedOn;
      (void)::sigqueue(init, signal, value);
    }
  }
  // What came after the program's end has nobody to go to.
  if (signals >= 0) {
    (void)::fcntl(signals, F_SETFL, O_NONBLOCK);
    signalfd_siginfo info{};
    while (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    ::close(signals);
  }
  return status;
}

}  // namespace

std::string link_process_entries(const std::string& proc, const std::string& host_proc) {
  // The PID by which `host_proc` knows this process: this one's own in a
  // procfs of its PID namespace, another in the host's.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::path(host_proc) / "self";
  std::string known_as = std::filesystem::read_symlink(self, error).string();
  if (error) {
    known_as = std::to_string(::getpid());
  }
  const std::pair<std::string, std::string> links[] = {
      {"self", "self"}, {"thread-self", "thread-self"}, {std::to_string(::getpid()), known_as}};
  for (const auto& [name, there] : links) {
    const std::filesystem::path target = std::filesystem::path(host_proc) / there;
    const std::filesystem::path link = std::filesystem::path(proc) / name;
    std::filesystem::create_symlink(target, link, error);
    if (error && !(error == std::errc::file_exists &&
                   std::filesystem::read_symlink(link, error) == target && !error)) {
      return "linking " + link.string() + " to " + target.string() + ": " + error.message();
    }
  }
  return {};
}

DeviceRun run_on_device(const std::string& root, const std::function<std::string()>& body,
                        const DeviceRunOptions& confinement) {
  DeviceRun run;
  const int channel = memory_file("kesp-confined-report");
  const int errors = confinement.capture_errors ? memory_file("kesp-confined-stderr") : -1;
  const int output = confinement.capture_output ? memory_file("kesp-confined-stdout") : -1;
  if (channel < 0 || (confinement.capture_errors && errors < 0) ||
      (confinement.capture_output && output < 0)) {
    run.problem = failure("memfd_create");
    close_all({channel, errors, output});
    return run;
  }
  // Nothing buffered in the parent may be written a second time by the child.
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    run_child(root, body, channel, errors, output);
  }
  int status = 0;
  if (child < 0) {
    run.problem = failure("fork");
  } else if (wait_for(child, &status) != child) {
    run.problem = failure("waitpid");
  } else {
    take_status(status, &run);
    take_report(read_all(channel), &run);
    // Captured output takes the place of what the body returned, unless the
    // body threw: the output says why.
    if (run.confined && output >= 0 && !run.body_threw) {
      run.output = read_all(output);
    }
    run.error_output = errors >= 0 ? read_all(errors) : std::string();
  }
  close_all({channel, errors, output});
  return run;
}

bool shown_on_every_device(const std::string& path) {
  const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  return std::any_of(std::begin(kSystemDirectories), std::end(kSystemDirectories),
                     [&normal](const char* directory) {
                       const std::filesystem::path relative = normal.lexically_relative(directory);
                       return !relative.empty() && *relative.begin() != "..";
                     });
}

DeviceRun run_program(const Entry& sensor, const Entry& limit, const std::vector<std::string>& argv,
                      const ProgramOptions& options) {
  DeviceRun run;
  std::vector<std::string> shared;
  for (const std::string& directory : options.shared_directories) {
    shared.push_back(std::filesystem::absolute(directory).lexically_normal().string());
  }
  // Paths are the caller's: the program is looked up before the root changes.
  std::vector<std::string> program = argv;
  if (!program.empty() && program[0].find('/') != std::string::npos) {
    program[0] = std::filesystem::absolute(program[0]).string();
  }
  std::error_code error;
  const std::string working_directory = std::filesystem::current_path(error).string();

  const int channel = memory_file("kesp-confined-report");
  const int errors = options.capture ? memory_file("kesp-confined-stderr") : -1;
  const int output = options.capture ? memory_file("kesp-confined-stdout") : -1;
  // The program holds the write end until its exec closes it.
  int exec_pipe[2] = {-1, -1};
  int sockets[2] = {-1, -1};
  if (channel < 0 || (options.capture && (errors < 0 || output < 0)) ||
      ::pipe2(exec_pipe, O_CLOEXEC) != 0 ||
      ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    run.problem = failure("setting up the program's run");
    close_all({channel, errors, output, exec_pipe[0], exec_pipe[1], sockets[0], sockets[1]});
    return run;
  }
  const CallerSignals caller = hold_signals();
  // Nothing buffered in the parent may be written a second time by a child.
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  const pid_t caller_pid = ::getpid();
  const pid_t keeper = ::fork();
  if (keeper == 0) {
    close_all({exec_pipe[0], sockets[0]});
    run_keeper(caller_pid, sensor, limit, program, working_directory, shared, options, caller,
               channel, errors, output, sockets[1], exec_pipe[1]);
  }
  close_all({exec_pipe[1], sockets[1]});
  pid_t init = -1;
  const int root = keeper > 0 ? receive_descriptor(sockets[0], &init) : -1;
  close_all({sockets[0]});
  if (keeper > 0) {
    await_exec(exec_pipe[0]);
    if (root >= 0 && options.on_exec) {
      options.on_exec("/proc/self/fd/" + std::to_string(root));
    }
  }
  close_all({exec_pipe[0]});
  if (keeper < 0) {
    run.problem = failure("fork");
  } else {
    const int status = pass_signals_until_end(keeper, root >= 0 ? init : -1, caller);
    if (options.on_end) {
      options.on_end();
    }
    take_status(status, &run);
    take_report(read_all(channel), &run);
    if (run.confined && output >= 0 && !run.start_failed) {
      run.output = read_all(output);
    }
    run.error_output = errors >= 0 ? read_all(errors) : std::string();
  }
  restore_signals(caller);
  close_all({root, channel, errors, output});
  return run;
}

}  // namespace kesp_simulated_device
