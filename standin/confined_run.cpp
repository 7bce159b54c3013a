#include "confined_run.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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
#include <string>
#include <system_error>
#include <vector>

namespace kesp_standin {
namespace {

// Exit codes of the child that belong to the stand-in, not to the body.
constexpr int kCannotConfine = 97;
constexpr int kBodyThrew = 98;

std::string read_all(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, n);
  }
  return text;
}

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
    return std::string("unshare(CLONE_NEWUSER): ") + std::strerror(errno);
  }
  if (!write_text("/proc/self/setgroups", "deny") ||
      !write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
    return std::string("mapping ids in the new user namespace: ") + std::strerror(errno);
  }
  return {};
}

// A program run inside a user namespace loses every right there when it is
// exec'd, since its ids are not 0 in it. Keeping CAP_SYS_ADMIN, as an
// ambient capability, lets it still take a device of its own
// (private_device.h) as a program run by root can. Where the kernel
// refuses, the program runs without it.
void keep_mount_rights_across_exec() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return;
  }
  data[0].inheritable |= 1U << CAP_SYS_ADMIN;
  if (::syscall(SYS_capset, &header, data) != 0) {
    return;
  }
  (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SYS_ADMIN, 0, 0);
}

// What a dynamically linked program needs to start: its loader, libraries
// and the loader's configuration. On a merged-/usr system most of these are
// symbolic links into /usr, and are recreated as such.
const char* const kSystemDirectories[] = {"/usr",    "/lib", "/lib64", "/lib32",
                                          "/libx32", "/bin", "/sbin",  "/etc"};

constexpr const char* kHostProc = "/.host-proc";

// Makes `directory` of the host appear at the same path inside `root`, in
// this process's own mount namespace, so nothing outside it sees the mount.
std::string share(const std::string& root, const std::string& directory) {
  struct stat status {};
  if (::lstat(directory.c_str(), &status) != 0) {
    return {};  // absent on this host: nothing to share
  }
  const std::string inside = root + directory;
  std::error_code error;
  if (S_ISLNK(status.st_mode)) {
    std::filesystem::copy_symlink(directory, inside, error);
    return error ? "copying the link " + directory + ": " + error.message() : std::string();
  }
  std::filesystem::create_directories(inside, error);
  if (error) {
    return "making " + inside + ": " + error.message();
  }
  if (::mount(directory.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return "bind-mounting " + directory + ": " + std::strerror(errno);
  }
  // The system's directories are for reading only, where the kernel allows
  // it (inside a user namespace it may not); those shared on request stay
  // writable, for a program's output.
  const bool system = std::find(std::begin(kSystemDirectories), std::end(kSystemDirectories),
                                directory) != std::end(kSystemDirectories);
  if (system) {
    (void)::mount(nullptr, inside.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr);
  }
  return {};
}

std::string share_all(const std::string& root, const std::vector<std::string>& directories) {
  if (::unshare(CLONE_NEWNS) != 0) {
    return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making mounts private: ") + std::strerror(errno);
  }
  for (const std::string& directory : directories) {
    std::string problem = share(root, directory);
    if (!problem.empty()) {
      return problem;
    }
  }
  // The device's /proc holds only the driver's entries, but the loader finds
  // $ORIGIN through /proc/self, and sanitizer runtimes list /proc/<pid>/task,
  // so those names of the program to be run lead to a real procfs. Where the
  // kernel refuses the mount, only those lookups are lost.
  const std::string host_proc = root + kHostProc;
  std::error_code error;
  std::filesystem::create_directories(host_proc, error);
  if (!error &&
      ::mount("proc", host_proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0) {
    for (const std::string& name : {std::string("self"), std::to_string(::getpid())}) {
      const std::filesystem::path target = std::filesystem::path(kHostProc) / name;
      std::filesystem::create_symlink(target, std::filesystem::path(root) / "proc" / name, error);
    }
  }
  return {};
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
    return "chroot(" + root + "): " + std::strerror(errno);
  }
  if (::chdir("/") != 0) {
    return std::string("chdir(/): ") + std::strerror(errno);
  }
  return {};
}

[[noreturn]] void run_child(const std::string& root, const std::function<std::string()>& body,
                            const Confinement& confinement, std::FILE* result, std::FILE* errors,
                            std::FILE* output) {
  (void)std::fflush(stderr);
  if ((errors != nullptr && ::dup2(::fileno(errors), STDERR_FILENO) < 0) ||
      (output != nullptr && ::dup2(::fileno(output), STDOUT_FILENO) < 0)) {
    ::_exit(kCannotConfine);
  }
  const std::string problem = confine_to(root, confinement.shared_directories);
  if (!problem.empty()) {
    (void)std::fputs(problem.c_str(), result);
    (void)std::fflush(result);
    ::_exit(kCannotConfine);
  }
  int code = 0;
  std::string returned;
  try {
    returned = body();
  } catch (const std::exception& error) {
    returned = std::string("the body threw: ") + error.what();
    code = kBodyThrew;
  }
  (void)std::fwrite(returned.data(), 1, returned.size(), result);
  (void)std::fflush(result);
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  ::_exit(code);
}

pid_t wait_for(pid_t child, int* status) {
  pid_t waited = -1;
  do {
    waited = ::waitpid(child, status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited;
}

}  // namespace

ConfinedRun run_confined(const std::string& root, const std::function<std::string()>& body,
                         const Confinement& confinement) {
  ConfinedRun run;
  std::FILE* result = std::tmpfile();
  std::FILE* errors = confinement.capture_errors ? std::tmpfile() : nullptr;
  std::FILE* output = confinement.capture_output ? std::tmpfile() : nullptr;
  if (result == nullptr || (confinement.capture_errors && errors == nullptr) ||
      (confinement.capture_output && output == nullptr)) {
    run.problem = std::string("tmpfile: ") + std::strerror(errno);
    for (std::FILE* opened : {result, errors, output}) {
      if (opened != nullptr) {
        (void)std::fclose(opened);
      }
    }
    return run;
  }
  // Nothing buffered in the parent may be written a second time by the child.
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  const pid_t child = ::fork();
  if (child == 0) {
    run_child(root, body, confinement, result, errors, output);
  }
  int status = 0;
  if (child < 0) {
    run.problem = std::string("fork: ") + std::strerror(errno);
  } else if (wait_for(child, &status) != child) {
    run.problem = std::string("waitpid: ") + std::strerror(errno);
  } else {
    if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
    // The result file holds the body's return value, or why the child could
    // not confine itself or run the body; captured output takes its place
    // only when the body ran.
    run.body_threw = run.exit_code == kBodyThrew;
    const bool body_ran = run.exit_code != kCannotConfine && !run.body_threw;
    run.output = read_all(body_ran && output != nullptr ? output : result);
    run.error_output = errors != nullptr ? read_all(errors) : std::string();
    if (run.exit_code == kCannotConfine) {
      run.problem =
          "the stand-in thermal driver could not confine a child process to its device root (" +
          run.output +
          "). Run the tests as root, or allow unprivileged user namespaces "
          "(sysctl kernel.unprivileged_userns_clone=1 and user.max_user_namespaces > 0).";
      run.output.clear();
    } else {
      run.confined = true;
    }
  }
  for (std::FILE* opened : {result, errors, output}) {
    if (opened != nullptr) {
      (void)std::fclose(opened);
    }
  }
  return run;
}

ConfinedRun run_program(const std::string& root, const std::vector<std::string>& argv,
                        const std::vector<std::string>& shared_directories, bool capture) {
  Confinement confinement;
  confinement.capture_output = capture;
  confinement.capture_errors = capture;
  confinement.shared_directories.assign(std::begin(kSystemDirectories),
                                        std::end(kSystemDirectories));
  for (const std::string& directory : shared_directories) {
    confinement.shared_directories.push_back(std::filesystem::absolute(directory).string());
  }
  // Paths are the caller's: the program is looked up before the root changes.
  std::vector<std::string> program = argv;
  if (!program.empty() && program[0].find('/') != std::string::npos) {
    program[0] = std::filesystem::absolute(program[0]).string();
  }
  std::error_code error;
  const std::string working_directory = std::filesystem::current_path(error).string();
  return run_confined(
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
          keep_mount_rights_across_exec();
        }
        ::execvp(args[0], args.data());
        throw std::system_error(errno, std::generic_category(), "exec " + program.at(0));
      },
      confinement);
}

}  // namespace kesp_standin
