#include "device_run.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
//   'P' problem         run_program: a step of its set-up failed
// A report that stops after 'C' means the body ended the child itself, or
// the program ran.
constexpr char kProblem = 'P';
constexpr char kConfined = 'C';
constexpr char kReturned = 'R';
constexpr char kThrew = 'T';
constexpr char kNotStarted = 'X';

// What run_program's body throws when the program cannot be exec'd.
struct NotStarted {
  int error;
  std::string message;
};

// What run_program's body throws when a step of its set-up fails.
struct NotConfined {
  std::string problem;
};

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

// A user namespace gives an unprivileged process the right to chroot. The
// caller's own ids are mapped onto themselves, so files it creates in the
// root keep their owner.
std::string enter_user_namespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER) != 0) {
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

// A program run inside a user namespace loses every right there when it is
// exec'd, since its ids are not 0 in it. Keeping CAP_SYS_ADMIN, as an
// ambient capability, lets it still take a device of its own
// (private_device.h) as a program run by root can.
std::string keep_mount_rights_across_exec() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return failure("capget");
  }
  data[0].inheritable |= 1U << CAP_SYS_ADMIN;
  if (::syscall(SYS_capset, &header, data) != 0) {
    return failure("capset");
  }
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_ADMIN, 0, 0) != 0) {
    return failure("raising CAP_SYS_ADMIN as an ambient capability");
  }
  return {};
}

// What a dynamically linked program needs to start: its loader, libraries
// and the loader's configuration. On a merged-/usr system most of these are
// symbolic links into /usr, and are recreated as such.
const char* const kSystemDirectories[] = {"/usr",    "/lib", "/lib64", "/lib32",
                                          "/libx32", "/bin", "/sbin",  "/etc"};

bool is_system_directory(const std::string& directory) {
  return std::find(std::begin(kSystemDirectories), std::end(kSystemDirectories), directory) !=
         std::end(kSystemDirectories);
}

// Where the host's procfs appears inside the root. The device's /proc holds
// the driver's entries, so only the names by which a process finds its own
// entries lead here: the loader resolves $ORIGIN through /proc/self/exe, and
// sanitizer runtimes list /proc/<pid>/task.
constexpr const char* kHostProc = "/.host-proc";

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

// Makes `directory` of the host appear at the same path inside `root`, in
// this process's own mount namespace, so nothing outside it sees the mount.
// A system directory the host lacks is left out; one shared on request must
// be there.
std::string share(const std::string& root, const std::string& directory) {
  const bool system = is_system_directory(directory);
  struct stat status {};
  if (system ? ::lstat(directory.c_str(), &status) != 0 : ::stat(directory.c_str(), &status) != 0) {
    return system && errno == ENOENT ? std::string() : failure("sharing " + directory);
  }
  const std::string inside = root + directory;
  std::error_code error;
  if (system && S_ISLNK(status.st_mode)) {
    std::filesystem::copy_symlink(directory, inside, error);
    return error ? "copying the link " + directory + ": " + error.message() : std::string();
  }
  if (!S_ISDIR(status.st_mode)) {
    return "sharing " + directory + ": not a directory";
  }
  std::filesystem::create_directories(inside, error);
  if (error) {
    return "making " + inside + ": " + error.message();
  }
  if (::mount(directory.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return failure("bind-mounting " + directory);
  }
  // The system's directories are for reading only; those shared on request
  // stay writable, for a program's output.
  return system ? make_read_only(inside) : std::string();
}

std::string share_host_proc(const std::string& root) {
  // A bind of the host's procfs is what a user namespace may mount: a fresh
  // procfs would need a PID namespace of its own, and would make the program
  // PID 1, which changes how it takes signals and reaps its children.
  const std::string inside = root + kHostProc;
  std::error_code error;
  std::filesystem::create_directories(inside, error);
  if (error) {
    return "making " + inside + ": " + error.message();
  }
  if (::mount("/proc", inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return failure("bind-mounting /proc");
  }
  return link_process_entries(root + "/proc", kHostProc);
}

std::string share_all(const std::string& root, const std::vector<std::string>& directories) {
  if (::unshare(CLONE_NEWNS) != 0) {
    return failure("unshare(CLONE_NEWNS)");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return failure("making mounts private");
  }
  for (const std::string& directory : directories) {
    std::string problem = share(root, directory);
    if (!problem.empty()) {
      return problem;
    }
  }
  return share_host_proc(root);
}

std::string confine_to(const std::string& root, const std::vector<std::string>& shared) {
  if (::geteuid() != 0) {
    std::string problem = enter_user_namespace();
    if (!problem.empty()) {
      return problem;
    }
  }
  if (!shared.empty()) {
    std::string problem = share_all(root, shared);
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
                            const DeviceRunOptions& confinement, int channel, int errors,
                            int output) {
  if ((errors >= 0 && ::dup2(errors, STDERR_FILENO) < 0) ||
      (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0)) {
    report(channel, kProblem, failure("redirecting the standard streams"));
    ::_exit(1);
  }
  const std::string problem = confine_to(root, confinement.shared_directories);
  if (!problem.empty()) {
    report(channel, kProblem, problem);
    ::_exit(1);
  }
  report(channel, kConfined);
  int code = 0;
  try {
    report(channel, kReturned, body());
  } catch (const NotStarted& failed) {
    report(channel, kNotStarted, failed.message);
    // As a shell reports a command it cannot run.
    code = failed.error == ENOENT ? 127 : 126;
  } catch (const NotConfined& failed) {
    report(channel, kProblem, failed.problem);
    code = 1;
  } catch (const std::exception& error) {
    report(channel, kThrew, std::string("the body threw: ") + error.what());
    code = 1;
  }
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  ::_exit(code);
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

pid_t wait_for(pid_t child, int* status) {
  pid_t waited = -1;
  do {
    waited = ::waitpid(child, status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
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
  run->start_failed = outcome == kNotStarted;
  if (outcome == kReturned || outcome == kThrew || outcome == kNotStarted) {
    run->output = text;
  }
}

void close_all(std::initializer_list<int> descriptors) {
  for (const int fd : descriptors) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

}  // namespace

std::string link_process_entries(const std::string& proc, const std::string& host_proc) {
  for (const std::string& name :
       {std::string("self"), std::string("thread-self"), std::to_string(::getpid())}) {
    const std::filesystem::path target = std::filesystem::path(host_proc) / name;
    const std::filesystem::path link = std::filesystem::path(proc) / name;
    std::error_code error;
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
  // The child holds the write end until exec closes it, or until it ends.
  int exec_pipe[2] = {-1, -1};
  if (confinement.on_exec && ::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    run.problem = failure("pipe2");
    close_all({channel, errors, output});
    return run;
  }
  // Nothing buffered in the parent may be written a second time by the child.
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    run_child(root, body, confinement, channel, errors, output);
  }
  if (confinement.on_exec) {
    ::close(exec_pipe[1]);
    if (child > 0) {
      await_exec(exec_pipe[0]);
      confinement.on_exec();
    }
    ::close(exec_pipe[0]);
  }
  int status = 0;
  if (child < 0) {
    run.problem = failure("fork");
  } else if (wait_for(child, &status) != child) {
    run.problem = failure("waitpid");
  } else {
    if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
    take_report(read_all(channel), &run);
    // Captured output takes the place of what the body returned, unless the
    // body threw or the program could not start: the output says why.
    if (run.confined && output >= 0 && !run.body_threw && !run.start_failed) {
      run.output = read_all(output);
    }
    run.error_output = errors >= 0 ? read_all(errors) : std::string();
    if (!confinement.shared_directories.empty()) {
      // The link to the child's own entries is of no use to anyone else.
      (void)::unlink((root + "/proc/" + std::to_string(child)).c_str());
    }
  }
  close_all({channel, errors, output});
  return run;
}

DeviceRun run_program(const std::string& root, const std::vector<std::string>& argv,
                      const std::vector<std::string>& shared_directories, bool capture,
                      const std::function<void()>& on_exec) {
  DeviceRunOptions confinement;
  confinement.on_exec = on_exec;
  confinement.capture_output = capture;
  confinement.capture_errors = capture;
  confinement.shared_directories.assign(std::begin(kSystemDirectories),
                                        std::end(kSystemDirectories));
  for (const std::string& directory : shared_directories) {
    confinement.shared_directories.push_back(
        std::filesystem::absolute(directory).lexically_normal().string());
  }
  // Paths are the caller's: the program is looked up before the root changes.
  std::vector<std::string> program = argv;
  if (!program.empty() && program[0].find('/') != std::string::npos) {
    program[0] = std::filesystem::absolute(program[0]).string();
  }
  std::error_code error;
  const std::string working_directory = std::filesystem::current_path(error).string();
  return run_on_device(
      root,
      [&program, &working_directory]() -> std::string {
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
        if (::geteuid() != 0) {
          std::string problem = keep_mount_rights_across_exec();
          if (!problem.empty()) {
            throw NotConfined{problem};
          }
        }
        ::execvp(args[0], args.data());
        const int exec_error = errno;
        throw NotStarted{exec_error,
                         "cannot run " + program.at(0) + ": " + std::strerror(exec_error)};
      },
      confinement);
}

}  // namespace kesp_simulated_device
