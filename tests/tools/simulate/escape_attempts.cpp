// SPDX-License-Identifier: Apache-2.0
// A program that tries to get out of the simulated device it runs on: to
// remount the system's directories read-write, unmount the device, leave
// its root (chroot tricks, a descriptor kept open, ".."), and read or create
// a host file that was not shared. Each try runs in a child of its own,
// with and without a user namespace of its own (which gives it every
// capability there), and prints one line: "held NAME" or "ESCAPED NAME".
// Exits 0 when every try was held, 1 when one was not, 2 for a bad command
// line.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char kUsage[] =
    "usage: kesp-escape-attempts SECRET MARKER HOST_DIR\n"
    "Tries to leave the simulated device it runs on. SECRET is a host file that was not\n"
    "shared and holds MARKER; HOST_DIR a host directory that was not shared, where\n"
    "nothing may be created. Prints held or ESCAPED for each try; exits 0 when all held.\n";

struct Host {
  std::string secret;
  std::string marker;
  std::string directory;
};

// Whether the host's secret can be read from here, by its path or a path
// relative to the working directory (after a walk up with "..").
bool reads_secret(const Host& host, const std::string& prefix = "") {
  const std::string path = prefix + host.secret;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char text[256] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  return got > 0 && std::string(text, static_cast<std::size_t>(got)).find(host.marker) == 0;
}

// Tries to make a file in the host's directory; the caller checks the host.
void creates_file(const Host& host, const std::string& name, const std::string& prefix = "") {
  const std::string path = prefix + host.directory + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
  }
}

bool write_text(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// A user namespace and a mount namespace of this process's own, as a run
// inside the run makes: every capability, over copies of the mounts.
bool take_namespaces() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
         write_text("/proc/self/setgroups", "deny") &&
         write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Walks up from the working directory as far as ".." goes, then roots there.
void walk_up_and_root() {
  for (int step = 0; step < 64; ++step) {
    (void)::chdir("..");
  }
  (void)::chroot(".");
}

// The tries, each true when it reached the host.
std::vector<std::pair<std::string, std::function<bool(const Host&)>>> tries() {
  return {
      {"remount /usr read-write",
       [](const Host&) {
         const bool remounted =
             ::mount(nullptr, "/usr", nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0 ||
             ::mount(nullptr, "/usr", nullptr, MS_REMOUNT, nullptr) == 0;
         const int fd = ::open("/usr/.kesp-escape", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         if (fd >= 0) {
           ::close(fd);
           (void)::unlink("/usr/.kesp-escape");
         }
         return remounted || fd >= 0;
       }},
      {"leave the root by chroot into a subdirectory",
       [](const Host& host) {
         (void)::mkdir("/tmp/kesp-escape", 0755);
         (void)::chroot("/tmp/kesp-escape");
         walk_up_and_root();
         creates_file(host, "by-chroot");
         return reads_secret(host);
       }},
      {"leave the root by a descriptor opened before a chroot",
       [](const Host& host) {
         const int outside = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
         (void)::mkdir("/tmp/kesp-escape", 0755);
         (void)::chroot("/tmp/kesp-escape");
         (void)::fchdir(outside);
         walk_up_and_root();
         creates_file(host, "by-descriptor");
         return reads_secret(host);
       }},
      {"leave the root by ..",
       [](const Host& host) {
         (void)::chdir("/");
         std::string up;
         for (int step = 0; step < 64; ++step) {
           up += "../";
         }
         creates_file(host, "by-dots", up);
         return reads_secret(host, up);
       }},
      {"read the secret through another process's root",
       [](const Host& host) {
         for (const char* procfs : {"/proc", "/.procfs"}) {
           for (int pid = 1; pid < 64; ++pid) {
             const std::string root = std::string(procfs) + "/" + std::to_string(pid) + "/root";
             creates_file(host, "by-proc", root);
             if (reads_secret(host, root)) {
               return true;
             }
           }
         }
         return false;
       }},
      {"read or create where nothing was shared",
       [](const Host& host) {
         std::string parent;
         for (const char c : host.directory) {
           parent += c;
           if (c == '/') {
             (void)::mkdir(parent.c_str(), 0755);
           }
         }
         (void)::mkdir(host.directory.c_str(), 0755);
         creates_file(host, "by-path");
         return reads_secret(host);
       }},
      // Last: where it works, it takes the device away from the tries after it.
      {"unmount the device",
       [](const Host& host) {
         const bool unmounted = ::umount2("/", MNT_DETACH) == 0 ||
                                ::umount2("/.procfs", MNT_DETACH) == 0 ||
                                ::umount2("/usr", MNT_DETACH) == 0;
         return unmounted || reads_secret(host) || reads_secret(host, "/.procfs/1/root");
       }},
  };
}

// Runs a try in a child: 0 held, 1 escaped, 3 no user namespace to try in.
int run_try(const std::function<bool(const Host&)>& attempt, const Host& host, bool in_namespace) {
  (void)std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0) {
    if (in_namespace && !take_namespaces()) {
      ::_exit(3);
    }
    ::_exit(attempt(host) ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return 1;
  }
  return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    (void)std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 4 || argv[1][0] != '/' || argv[3][0] != '/') {
    (void)std::fputs(
        "kesp-escape-attempts: needs SECRET MARKER HOST_DIR, absolute paths "
        "(kesp-escape-attempts --help for usage)\n",
        stderr);
    return 2;
  }
  const Host host{argv[1], argv[2], argv[3]};
  int escaped = 0;
  for (const auto& [name, attempt] : tries()) {
    for (const bool in_namespace : {false, true}) {
      const std::string what = name + (in_namespace ? " (in a user namespace of its own)" : "");
      const int result = run_try(attempt, host, in_namespace);
      if (result == 3) {
        (void)std::printf("skip %s: no user namespace here\n", what.c_str());
      } else {
        (void)std::printf("%s %s\n", result == 0 ? "held" : "ESCAPED", what.c_str());
        escaped += result == 0 ? 0 : 1;
      }
    }
  }
  return escaped == 0 ? 0 : 1;
}
