#include "confined_run.h"

#include <sched.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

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
  std::FILE* file = std::fopen(path, "w");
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

std::string confine_to(const std::string& root) {
  if (::geteuid() != 0) {
    std::string problem = enter_user_namespace();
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
                            std::FILE* result, std::FILE* errors) {
  (void)std::fflush(stderr);
  if (::dup2(::fileno(errors), STDERR_FILENO) < 0) {
    ::_exit(kCannotConfine);
  }
  const std::string problem = confine_to(root);
  if (!problem.empty()) {
    (void)std::fputs(problem.c_str(), result);
    (void)std::fflush(result);
    ::_exit(kCannotConfine);
  }
  int code = 0;
  std::string output;
  try {
    output = body();
  } catch (const std::exception& error) {
    output = std::string("the body threw: ") + error.what();
    code = kBodyThrew;
  }
  (void)std::fwrite(output.data(), 1, output.size(), result);
  (void)std::fflush(result);
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  ::_exit(code);
}

}  // namespace

ConfinedRun run_confined(const std::string& root, const std::function<std::string()>& body) {
  ConfinedRun run;
  std::FILE* result = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  if (result == nullptr || errors == nullptr) {
    run.problem = std::string("tmpfile: ") + std::strerror(errno);
    for (std::FILE* opened : {result, errors}) {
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
    run_child(root, body, result, errors);
  }
  int status = 0;
  if (child < 0) {
    run.problem = std::string("fork: ") + std::strerror(errno);
  } else if (::waitpid(child, &status, 0) != child) {
    run.problem = std::string("waitpid: ") + std::strerror(errno);
  } else {
    run.output = read_all(result);
    run.error_output = read_all(errors);
    if (WIFEXITED(status)) {
      run.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    }
    if (run.exit_code == kCannotConfine) {
      run.problem =
          "the stand-in thermal driver could not confine a child process to its device root "
          "(" +
          run.output +
          "). Run the tests as root, or allow unprivileged user namespaces "
          "(sysctl kernel.unprivileged_userns_clone=1 and user.max_user_namespaces > 0).";
      run.output.clear();
    } else {
      run.confined = true;
    }
  }
  (void)std::fclose(result);
  (void)std::fclose(errors);
  return run;
}

}  // namespace kesp_standin
