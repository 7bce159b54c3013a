// SPDX-License-Identifier: Apache-2.0
#include "device_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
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
#include <csignal>
#include <cstdint>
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

// The capabilities a run needs of its own: mounting (the device, its binds,
// pivot_root) and, for run_on_device, chroot.
constexpr unsigned kRunCapabilities = (1U << CAP_SYS_ADMIN) | (1U << CAP_SYS_CHROOT);

// Whether this process holds both already, as root does. A program run on
// a simulated device holds none, whatever its uid, and takes a user
// namespace of its own for a run inside its run: its root is the root of
// its mount namespace (pivot_root), so the kernel gives it one.
bool holds_run_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capget, &header, data) == 0 &&
         (data[0].effective & kRunCapabilities) == kRunCapabilities;
}

// A user namespace gives an unprivileged process the right to chroot. The
// caller's own ids are mapped onto themselves, so files it creates in the
// root keep their owner.
std::string map_ids(uid_t uid, gid_t gid) {
  if (!write_text("/proc/self/setgroups", "deny") ||
      !write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    // Since Linux 5.12, mapping the host's uid 0 takes CAP_SETFCAP: root
    // stripped of every capability can map no id at all.
    if (errno == EPERM && uid == 0) {
      return failure("mapping ids in the new user namespace") +
             "; root without CAP_SYS_ADMIN needs CAP_SETFCAP to map uid 0: keep either "
             "capability, or run as a user other than root";
    }
    return failure("mapping ids in the new user namespace");
  }
  return {};
}

std::string enter_user_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER) != 0) {
    if (errno == EINVAL) {
      return failure("unshare(CLONE_NEWUSER)") +
             "; a process with more than one thread (an emulator's, a sanitizer's runtime) "
             "makes no user namespace, and a program on a simulated device holds no right to "
             "mount without one";
    }
    if (errno == ENOSPC) {
      return failure("unshare(CLONE_NEWUSER)") +
             "; no user namespace is left to make (sysctl user.max_user_namespaces > 0)";
    }
    return failure("unshare(CLONE_NEWUSER)") +
           "; allow unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1), "
           "run under a seccomp profile that allows unshare, or as root with CAP_SYS_ADMIN";
  }
  return map_ids(uid, gid);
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
//   the caller     replays, and relays the stop signals it gets to the init
//   the keeper     its child: makes the namespaces and the device, enters
//                  it (pivot_root), hands the caller the device's root and
//                  waits
//   the init       the keeper's child, PID 1 of the run's PID namespace:
//                  alone passes the stop signals on to the program, and reaps
//   the program    the init's child, exec'd in a process group of its own,
//                  with no capability on the host
// The caller, the keeper and the init stay in the caller's process group.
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

// The caller passes each stop signal it gets on to the init as this
// real-time signal, which is queued, never merged with another, and read
// after any standard signal pending (signalfd takes the lowest first). Its
// value says which signal, and who sent it (relay_value).
int relay_signal() { return SIGRTMIN + 4; }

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

// mount_setattr(2)'s, which not every C library's headers have.
constexpr std::uint64_t kMountAttrReadOnly = 0x1;
constexpr unsigned kAtRecursive = 0x8000;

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
  // The mounts inside the bind too (a separate /usr/local, say), where the
  // kernel can set that on a whole tree; an older one, or an emulator,
  // leaves them as the host has them.
#ifdef SYS_mount_setattr
  struct {
    std::uint64_t attr_set, attr_clr, propagation, userns_fd;
  } read_only{kMountAttrReadOnly, 0, 0, 0};
  if (::syscall(SYS_mount_setattr, AT_FDCWD, path.c_str(), kAtRecursive, &read_only,
                sizeof read_only) != 0 &&
      errno != ENOSYS) {
    return failure("making what is mounted inside " + path + " read-only");
  }
#endif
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
std::string open_sources(const std::vector<std::string>& shared,
                         const std::vector<BoundFile>& files, std::vector<Source>* sources) {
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
  for (const BoundFile& file : files) {
    problems.push_back(add(file.host, file.device, false, false, false));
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
// pivot_root into it. Returns why not, or "".
std::string make_device(const Entry& sensor, const Entry& limit,
                        const std::vector<std::string>& shared, const ProgramOptions& options) {
  const bool own_user_namespace = !holds_run_capabilities();
  if (own_user_namespace) {
    std::string problem = enter_user_namespace();
    if (!problem.empty()) {
      return problem;
    }
  }
  if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
    // A user namespace whose capabilities a security module withholds, or
    // a seccomp profile that refuses the call to a privileged caller.
    return failure("unshare(CLONE_NEWNS | CLONE_NEWPID)") +
           (errno != EPERM ? std::string()
            : own_user_namespace
                ? "; a security module refuses mounts in a user namespace (AppArmor: sysctl "
                  "kernel.apparmor_restrict_unprivileged_userns=0, or a profile for kesp-simulate)"
                : "; a seccomp profile refuses unshare (run under one that allows it)");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failure("making mounts private");
  }
  std::vector<Source> sources;
  std::string problem = open_sources(shared, options.bound_files, &sources);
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
  // The device becomes the root of the mount namespace, and the host's root,
  // stacked on it by pivot_root, is detached: no path, "..", chroot or
  // descriptor of the run leads back to it. Relative paths, as an emulator
  // would take "/" into its sysroot.
  if (problem.empty() && ::chdir(*point) != 0) {
    problem = failure(std::string("chdir(") + *point + ")");
  }
  if (problem.empty() && ::syscall(SYS_pivot_root, ".", ".") != 0) {
    problem = failure("pivot_root");
  }
  if (problem.empty() && ::umount2(".", MNT_DETACH) != 0) {
    problem = failure("detaching the host's root");
  }
  if (problem.empty() && ::chdir("/") != 0) {
    problem = failure("chdir(/)");
  }
  return problem;
}

// The program holds no capability on the host, and gains none there: not
// by its uid, a set-user-ID file or file capabilities. So it cannot
// remount, unmount or leave the device. A program of an unprivileged run
// holds none at all: a run inside its run takes a user namespace of its
// own, which needs none, and the mounts copied there are locked by the
// kernel as they are, the read-only ones read-only. Root's program keeps
// root's rights in a user namespace of its own alone, its uid 0 mapped
// onto root's, with a copy of the device's mounts locked so: a run inside
// its run maps uid 0 again, which takes CAP_SETFCAP where it is done. Where
// no user namespace can be made (a threaded runtime), it holds none.
std::string confine_program() {
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return failure("prctl(PR_SET_NO_NEW_PRIVS)");
  }
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return failure("clearing the ambient capabilities");
  }
  // The init's child is not dumpable, as the init is not, which would leave
  // its own id maps closed to it.
  (void)::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  const gid_t gid = ::getegid();
  if (::geteuid() == 0 && ::unshare(CLONE_NEWUSER) == 0) {
    std::string problem = map_ids(0, gid);
    if (problem.empty() && ::unshare(CLONE_NEWNS) != 0) {
      problem = failure("unshare(CLONE_NEWNS) for the program");
    }
    return problem;
  }
  for (int capability = 0; ::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) {
      return failure("dropping capability " + std::to_string(capability));
    }
  }
  // Whether capabilities outlast a change of uid stays free, as setpriv(1)
  // sets it: there are none to keep.
  constexpr unsigned long kNoRoot =
      SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP | SECBIT_NO_SETUID_FIXUP_LOCKED;
  if (::prctl(PR_SET_SECUREBITS, kNoRoot, 0, 0, 0) != 0) {
    return failure("prctl(PR_SET_SECUREBITS)");
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capset, &header, none) != 0) {
    return failure("capset");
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
  int terminal = -1;           // the caller's terminal, where its group is in front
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
  // The relay is held back from the start, so that the init, which
  // inherits the mask, is never ended by one.
  sigset_t held = caller.watched;
  (void)sigaddset(&held, relay_signal());
  (void)::sigprocmask(SIG_BLOCK, &held, &caller.mask);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (caller.terminal < 0 && ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp()) {
      caller.terminal = fd;
    }
  }
  return caller;
}

// Runs `step` with SIGTTOU held back: a process not in the terminal's
// foreground group may then still hand it on.
template <typename Step>
void without_ttou(Step step) {
  sigset_t ttou;
  sigset_t before;
  (void)sigemptyset(&ttou);
  (void)sigaddset(&ttou, SIGTTOU);
  (void)::sigprocmask(SIG_BLOCK, &ttou, &before);
  step();
  (void)::sigprocmask(SIG_SETMASK, &before, nullptr);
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
  if (problem.empty()) {
    problem = confine_program();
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
  // The program's own process group: a signal sent to the caller's group
  // (timeout(1)'s, a terminal's) reaches it only as the init passes it on,
  // so it comes once. It takes the caller's place in front of the terminal,
  // so that it reads from it as it would without the run.
  (void)::setpgid(0, 0);
  if (caller.terminal >= 0) {
    without_ttou([&caller] { (void)::tcsetpgrp(caller.terminal, ::getpgrp()); });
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

// Who sent a stop signal the caller got, with the signal, in a relay's
// value: the sender's PID as the caller knows it (0 for one outside its
// PID namespace), and whether the kernel sent it, as a terminal does.
int relay_value(const signalfd_siginfo& info) {
  const unsigned kernel = info.ssi_code == SI_KERNEL ? 1U : 0U;
  const unsigned sender = info.ssi_pid & 0xffffffU;
  return static_cast<int>((sender << 7U) | (kernel << 6U) | (info.ssi_signo & 0x3fU));
}

// The init's count of the stop signals the program is to get. The program
// is in a process group of its own, so the init alone passes them on. It
// gets every copy the caller got, relayed, and, being in the caller's
// group, a copy of each sent to that group itself, which the kernel puts
// in place before the caller can read its own and relay it. So a relayed
// copy is the group's when the init holds one of the group's not yet
// matched, and otherwise one sent to the caller alone. A copy to the caller
// and one to its group from the same sender (timeout(1) sends both) are
// one stop, in either order: the second is not passed on. The kernel keeps
// one of two copies of a signal pending at once; a copy it merged leaves a
// count one off, as it would leave the program one short without the run.
class Relay {
 public:
  struct Copy {
    int signal = 0;
    bool pass_on = false;
    bool to_group = false;  // as the caller's group got it: the program's group
  };

  void reached_group(int signal) { ++unmatched_[signal]; }

  Copy take(int value) {
    Copy copy;
    copy.signal = value & 0x3f;
    if (copy.signal <= 0 || copy.signal >= kMost) {
      return copy;
    }
    copy.to_group = unmatched_[copy.signal] > 0;
    if (copy.to_group) {
      --unmatched_[copy.signal];
    }
    const int sender = value >> 6;  // with the kernel's bit
    const auto partner =
        std::find_if(unpaired_.begin(), unpaired_.end(), [&](const Passed& passed) {
          return passed.sender == sender && passed.signal == copy.signal &&
                 passed.to_group != copy.to_group;
        });
    if (partner != unpaired_.end()) {
      unpaired_.erase(partner);
      return copy;
    }
    if (unpaired_.size() == kRemembered) {
      unpaired_.erase(unpaired_.begin());
    }
    unpaired_.push_back({sender, copy.signal, copy.to_group});
    copy.pass_on = true;
    return copy;
  }

 private:
  static constexpr int kMost = 32;
  static constexpr std::size_t kRemembered = 64;
  struct Passed {
    int sender;
    int signal;
    bool to_group;
  };
  int unmatched_[kMost] = {};
  std::vector<Passed> unpaired_;
};

// The init, PID 1 of the run: starts the program, passes on the signals
// the caller sends, reaps what is orphaned, and ends with the program,
// which ends the rest of the namespace.
[[noreturn]] void run_init(const std::vector<std::string>& program,
                           const std::string& working_directory, const CallerSignals& caller,
                           int channel, int exec_end) {
  // Nothing of the init's (its descriptors, the report's channel among
  // them) is open to the program, which runs as the same user.
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // A fresh procfs of the namespace over the host's, where one may be
  // mounted, so that /proc/<pid> numbers are the program's own.
  (void)::mount("proc", kProcfs, "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr);
  sigset_t read_here = caller.watched;
  (void)sigaddset(&read_here, relay_signal());
  const int signals = ::signalfd(-1, &read_here, SFD_CLOEXEC);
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
  (void)::setpgid(child, child);  // before the first signal passed on, whoever runs first
  Relay relay;
  for (;;) {
    signalfd_siginfo info{};
    if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      const int signal = static_cast<int>(info.ssi_signo);
      // Relays from the caller and the group's copies come from outside the
      // run's PID namespace (PID 0 here); a program's own are not read.
      if (signal == relay_signal() && info.ssi_code == SI_QUEUE && info.ssi_pid == 0) {
        const Relay::Copy copy = relay.take(info.ssi_int);
        if (copy.pass_on) {
          (void)::kill(copy.to_group ? -child : child, copy.signal);
        }
      } else if (is_stop_signal(signal) && info.ssi_pid == 0) {
        relay.reached_group(signal);  // a copy sent to the caller's group
      }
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
  // "." after the chdir("/") into the device: an emulator would take "/" into
  // its sysroot.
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

// The caller's side while the program runs: relays every stop signal it
// gets to the init until the keeper ends; returns the keeper's status.
int pass_signals_until_end(pid_t keeper, pid_t init, const CallerSignals& caller) {
  const int signals = ::signalfd(-1, &caller.watched, SFD_CLOEXEC);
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
    if (is_stop_signal(static_cast<int>(info.ssi_signo)) && init > 0) {
      sigval value{};
      value.sival_int = relay_value(info);
      (void)::sigqueue(init, relay_signal(), value);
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
  // The terminal back to the caller's group, which the program took.
  if (caller.terminal >= 0) {
    without_ttou([&caller] { (void)::tcsetpgrp(caller.terminal, ::getpgrp()); });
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

std::string take_mount_rights() {
  return holds_run_capabilities() ? std::string() : enter_user_namespace();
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
