// SPDX-License-Identifier: Apache-2.0
#include "program_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "device_run.h"

namespace kesp_simulated_device {
namespace {

namespace fs = std::filesystem;

// The host's own file for a host path: an emulator running a cross build
// takes an absolute path into its sysroot where the sysroot has it.
std::string on_host(const std::string& path) { return "/proc/self/root" + path; }

bool is_executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(on_host(path).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(on_host(path).c_str(), X_OK) == 0;
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return ::stat(on_host(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_file(const std::string& path) {
  struct stat status {};
  return ::stat(on_host(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The path with its symbolic links resolved, as the host sees it, or "".
std::string resolved(const std::string& path) {
  std::error_code error;
  const fs::path real = fs::canonical(on_host(path), error);
  return error ? std::string() : real.string();
}

std::string directory_of(const std::string& path) {
  return fs::path(path).parent_path().lexically_normal().string();
}

std::vector<std::string> split(const std::string& list, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = list.find(separator, start);
    parts.push_back(list.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + 1;
  }
}

// What the loader reads of an ELF file: its kind, its interpreter, the
// libraries it needs and where it says they are.
struct ElfFile {
  unsigned char elf_class = 0;  // 1: 32-bit, 2: 64-bit
  unsigned char data = 0;       // 1: little-endian, 2: big-endian
  std::uint16_t machine = 0;
  std::string interpreter;
  std::vector<std::string> needed;
  std::vector<std::string> rpath;
  std::vector<std::string> runpath;
  bool has_runpath = false;
};

class FileReader {
 public:
  explicit FileReader(const std::string& path)
      : fd_(::open(on_host(path).c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileReader() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool read(std::uint64_t offset, std::size_t size, std::vector<unsigned char>* out) const {
    out->assign(size, 0);
    std::size_t done = 0;
    while (fd_ >= 0 && done < size) {
      const ssize_t got =
          ::pread(fd_, out->data() + done, size - done, static_cast<off_t>(offset + done));
      if (got <= 0) {
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    return fd_ >= 0;
  }

 private:
  int fd_;
};

// An unsigned field of `bytes` bytes at `at`, in the file's byte order.
std::uint64_t field(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size,
                    bool big_endian) {
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < size; ++k) {
    const std::size_t index = big_endian ? at + k : at + size - 1 - k;
    value = (value << 8U) | bytes[index];
  }
  return value;
}

// Reads `path` as an ELF file; false where it is none or cannot be read.
bool read_elf(const std::string& path, ElfFile* elf) {
  constexpr std::uint64_t kPtLoad = 1;
  constexpr std::uint64_t kPtDynamic = 2;
  constexpr std::uint64_t kPtInterp = 3;
  constexpr std::uint64_t kDtNeeded = 1;
  constexpr std::uint64_t kDtStrtab = 5;
  constexpr std::uint64_t kDtStrsz = 10;
  constexpr std::uint64_t kDtRpath = 15;
  constexpr std::uint64_t kDtRunpath = 29;
  constexpr std::uint64_t kMostRead = 16U << 20U;  // 16 MiB for a table

  const FileReader file(path);
  std::vector<unsigned char> header;
  if (!file.read(0, 64, &header) || header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' ||
      header[3] != 'F' || (header[4] != 1 && header[4] != 2) ||
      (header[5] != 1 && header[5] != 2)) {
    return false;
  }
  elf->elf_class = header[4];
  elf->data = header[5];
  const bool wide = header[4] == 2;
  const bool big = header[5] == 2;
  const std::size_t word = wide ? 8 : 4;
  elf->machine = static_cast<std::uint16_t>(field(header, 18, 2, big));
  const std::uint64_t phoff = field(header, wide ? 32 : 28, word, big);
  const std::uint64_t phentsize = field(header, wide ? 54 : 42, 2, big);
  const std::uint64_t phnum = field(header, wide ? 56 : 44, 2, big);
  if (phentsize < (wide ? 56U : 32U)) {
    return false;
  }
  std::vector<unsigned char> table;
  if (!file.read(phoff, phentsize * phnum, &table)) {
    return false;
  }
  struct Segment {
    std::uint64_t type, offset, vaddr, filesz;
  };
  std::vector<Segment> segments;
  for (std::uint64_t k = 0; k < phnum; ++k) {
    const std::size_t at = k * phentsize;
    segments.push_back({field(table, at, 4, big), field(table, at + (wide ? 8 : 4), word, big),
                        field(table, at + (wide ? 16 : 8), word, big),
                        field(table, at + (wide ? 32 : 16), word, big)});
  }
  std::vector<unsigned char> bytes;
  for (const Segment& segment : segments) {
    if (segment.type == kPtInterp && segment.filesz < 4096 &&
        file.read(segment.offset, segment.filesz, &bytes)) {
      elf->interpreter.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    }
  }
  const auto dynamic = std::find_if(segments.begin(), segments.end(),
                                    [](const Segment& s) { return s.type == kPtDynamic; });
  if (dynamic == segments.end()) {
    return true;  // statically linked
  }
  std::vector<unsigned char> entries;
  if (dynamic->filesz > kMostRead || !file.read(dynamic->offset, dynamic->filesz, &entries)) {
    return true;
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tags;
  std::uint64_t strtab = 0;
  std::uint64_t strsz = 0;
  for (std::size_t at = 0; at + 2 * word <= entries.size(); at += 2 * word) {
    const std::uint64_t tag = field(entries, at, word, big);
    const std::uint64_t value = field(entries, at + word, word, big);
    if (tag == 0) {
      break;
    }
    strtab = tag == kDtStrtab ? value : strtab;
    strsz = tag == kDtStrsz ? value : strsz;
    tags.emplace_back(tag, value);
  }
  // DT_STRTAB is an address: the loadable segment that holds it gives its
  // place in the file.
  const auto load = std::find_if(segments.begin(), segments.end(), [strtab](const Segment& s) {
    return s.type == kPtLoad && s.vaddr <= strtab && strtab - s.vaddr < s.filesz;
  });
  std::vector<unsigned char> strings;
  if (load == segments.end() || strsz > kMostRead ||
      !file.read(strtab - load->vaddr + load->offset, strsz, &strings)) {
    return true;
  }
  for (const auto& [tag, value] : tags) {
    if (value >= strings.size()) {
      continue;
    }
    const auto begin = strings.begin() + static_cast<std::ptrdiff_t>(value);
    const std::string text(begin, std::find(begin, strings.end(), 0));
    if (tag == kDtNeeded) {
      elf->needed.push_back(text);
    } else if (tag == kDtRpath) {
      elf->rpath = split(text, ':');
    } else if (tag == kDtRunpath) {
      elf->runpath = split(text, ':');
      elf->has_runpath = true;
    }
  }
  return true;
}

// A search path's directory with $ORIGIN put in; "" for one with another
// token the loader expands ($LIB, $PLATFORM), which is passed over.
std::string expanded(std::string directory, const std::string& origin) {
  for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
    for (std::size_t at = directory.find(token); at != std::string::npos;
         at = directory.find(token, at + origin.size())) {
      directory.replace(at, std::string(token).size(), origin);
    }
  }
  if (directory.find('$') != std::string::npos) {
    return {};
  }
  // An empty directory is the working directory, as for the loader.
  return fs::absolute(directory.empty() ? "." : directory).lexically_normal().string();
}

class Collector {
 public:
  explicit Collector(std::string library_path) : library_path_(std::move(library_path)) {}

  // The program, a script or an ELF file, by its absolute path. A script's
  // interpreter may be a script in turn, as far as the kernel follows.
  void add_program(std::string path) {
    for (int depth = 0; depth < 5 && !path.empty(); ++depth) {
      note(path);
      ElfFile elf;
      if (read_elf(path, &elf)) {
        const std::string real = resolved(path);
        // The loader finds the program's $ORIGIN through /proc/self/exe,
        // where its links are resolved.
        program_origin_ = directory_of(real.empty() ? path : real);
        load(elf, program_origin_);
        return;
      }
      const std::string interpreter = script_interpreter(path);
      path = interpreter.empty() ? std::string()
                                 : fs::absolute(interpreter).lexically_normal().string();
    }
  }

  std::vector<std::string> directories() const { return directories_; }

 private:
  // A loaded object's search paths for DT_RPATH, its own and its loaders'.
  using RpathChain = std::vector<std::vector<std::string>>;

  void note(const std::string& path) {
    for (const std::string& place : {path, resolved(path)}) {
      if (!place.empty()) {
        const std::string directory = directory_of(place);
        if (std::find(directories_.begin(), directories_.end(), directory) == directories_.end()) {
          directories_.push_back(directory);
        }
      }
    }
  }

  static std::string script_interpreter(const std::string& path) {
    std::vector<unsigned char> head;
    const FileReader file(path);
    if (!file.read(0, 2, &head) || head[0] != '#' || head[1] != '!') {
      return {};
    }
    std::vector<unsigned char> line;
    for (std::size_t size = 256; size > 2; size /= 2) {
      if (file.read(0, size, &line)) {
        break;
      }
    }
    std::string text(line.begin(), line.end());
    text = text.substr(
        2, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') - 2);
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) {
      return {};
    }
    return text.substr(start, text.find_first_of(" \t", start) - start);
  }

  // An object loaded from `origin`, with its loaders' DT_RPATH.
  struct Loaded {
    ElfFile elf;
    std::string origin;
    RpathChain chain;
  };

  // The program and, breadth first as the loader goes, every library it
  // needs in turn.
  void load(const ElfFile& program, const std::string& origin) {
    std::deque<Loaded> pending{{program, origin, {}}};
    while (!pending.empty()) {
      Loaded object = std::move(pending.front());
      pending.pop_front();
      add_object(object.elf, object.origin, std::move(object.chain), &pending);
    }
  }

  void add_object(const ElfFile& elf, const std::string& origin, RpathChain chain,
                  std::deque<Loaded>* pending) {
    if (!elf.interpreter.empty()) {
      note(fs::absolute(elf.interpreter).lexically_normal().string());
    }
    std::vector<std::string> own_rpath;
    for (const std::string& directory : elf.rpath) {
      own_rpath.push_back(expanded(directory, origin));
    }
    chain.insert(chain.begin(), own_rpath);
    std::vector<std::string> runpath;
    for (const std::string& directory : elf.runpath) {
      runpath.push_back(expanded(directory, origin));
    }
    for (const std::string& name : elf.needed) {
      if (!loaded_.insert(name).second) {
        continue;  // loaded once, by its name
      }
      std::vector<std::string> search;
      if (name.find('/') == std::string::npos) {
        if (!elf.has_runpath) {
          for (const std::vector<std::string>& rpath : chain) {
            search.insert(search.end(), rpath.begin(), rpath.end());
          }
        }
        if (!library_path_.empty()) {
          for (const std::string& directory : split(library_path_, ':')) {
            search.push_back(expanded(directory, program_origin_));
          }
        }
        search.insert(search.end(), runpath.begin(), runpath.end());
      } else {
        search.emplace_back();
      }
      for (const std::string& directory : search) {
        if (name.find('/') == std::string::npos && directory.empty()) {
          continue;
        }
        const std::string path = directory.empty()
                                     ? fs::absolute(name).lexically_normal().string()
                                     : (fs::path(directory) / name).lexically_normal().string();
        ElfFile library;
        if (!is_file(path) || !read_elf(path, &library) || library.elf_class != elf.elf_class ||
            library.machine != elf.machine) {
          continue;  // the loader passes over a library of another kind
        }
        note(path);
        if (seen_.insert(resolved(path)).second) {
          pending->push_back({library, directory_of(path), chain});
        }
        break;
      }
    }
  }

  std::string library_path_;
  std::string program_origin_;  // LD_LIBRARY_PATH's $ORIGIN
  std::vector<std::string> directories_;
  std::set<std::string> loaded_;  // the names of the libraries found
  std::set<std::string> seen_;    // the libraries read, by their resolved paths
};

// Whether `inner` is `outer` or lies inside it.
bool inside(const std::string& inner, const std::string& outer) {
  const fs::path relative = fs::path(inner).lexically_relative(outer);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

// The JVM's options whose value, the next argument, is a list of paths it
// loads from; the others that take the next argument as their value.
bool is_path_option(const std::string& option) {
  return option == "-cp" || option == "-classpath" || option == "--class-path" ||
         option == "--module-path" || option == "-p";
}
bool takes_value(const std::string& option) {
  return option == "--add-modules" || option == "--limit-modules" ||
         option == "--upgrade-module-path" || option == "-m" || option == "--module" ||
         option == "--add-reads" || option == "--add-exports" || option == "--add-opens" ||
         option == "--patch-module";
}

// The files and directories a JVM's command line names to load from: each
// entry of a path list gives its directory once a jar, or itself.
std::vector<std::string> jvm_paths(const std::vector<std::string>& command,
                                   const std::string& class_path) {
  std::vector<std::string> lists;
  bool class_path_given = false;
  for (std::size_t at = 1; at < command.size(); ++at) {
    const std::string& argument = command[at];
    if (argument.empty() || argument[0] != '-') {
      break;  // the main class: the program's own arguments follow
    }
    const std::size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    const bool class_path_option =
        option == "-cp" || option == "-classpath" || option == "--class-path";
    if (is_path_option(argument) && at + 1 < command.size()) {
      lists.push_back(command[++at]);
      class_path_given = class_path_given || class_path_option;
    } else if (equals != std::string::npos &&
               (option == "--class-path" || option == "--module-path")) {
      lists.push_back(argument.substr(equals + 1));
      class_path_given = class_path_given || class_path_option;
    } else if (option == "-Djava.library.path" && equals != std::string::npos) {
      lists.push_back(argument.substr(equals + 1));
    } else if (argument == "-jar" && at + 1 < command.size()) {
      lists.push_back(command[at + 1]);
      class_path_given = true;  // the jar is the whole class path
      break;
    } else if (takes_value(argument)) {
      ++at;
    }
  }
  if (!class_path_given) {
    lists.push_back(class_path);
  }
  std::vector<std::string> paths;
  for (const std::string& list : lists) {
    for (std::string entry : split(list, ':')) {
      if (entry.empty()) {
        continue;  // the working directory, shared by the run as it is
      }
      if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "/*") == 0) {
        entry.resize(entry.size() - 2);
      }
      const std::string path = fs::absolute(entry).lexically_normal().string();
      if (is_directory(path)) {
        paths.push_back(path);
      } else if (is_file(path)) {
        paths.push_back(directory_of(path));
      }
    }
  }
  return paths;
}

std::vector<std::string> program_directories(const std::string& program,
                                             const std::string& path_variable,
                                             const std::string& library_path) {
  return command_directories({program}, path_variable, library_path, "");
}

std::vector<std::string> command_directories(const std::vector<std::string>& command,
                                             const std::string& path_variable,
                                             const std::string& library_path,
                                             const std::string& class_path) {
  if (command.empty()) {
    return {};
  }
  const std::string& program = command.front();
  std::string path;
  if (program.find('/') != std::string::npos) {
    path = fs::absolute(program).lexically_normal().string();
  } else {
    for (const std::string& directory : split(path_variable, ':')) {
      const std::string candidate =
          (fs::absolute(directory.empty() ? "." : directory) / program).lexically_normal().string();
      if (is_executable_file(candidate)) {
        path = candidate;
        break;
      }
    }
  }
  if (path.empty()) {
    return {};
  }
  Collector collector(library_path);
  collector.add_program(path);
  std::vector<std::string> found = collector.directories();
  const std::string real = fs::path(resolved(path)).filename().string();
  if (fs::path(path).filename() == "java" || real == "java") {
    for (std::string& directory : jvm_paths(command, class_path)) {
      if (std::find(found.begin(), found.end(), directory) == found.end()) {
        found.push_back(std::move(directory));
      }
    }
  }
  std::vector<std::string> wanted;
  for (const std::string& directory : found) {
    // One the host lacks (a #! line's interpreter in a missing directory)
    // has nothing to share: the program's start then names what is missing.
    const bool never = directory == "/" || inside(directory, "/proc") ||
                       inside(directory, "/sys") || inside(directory, "/dev") ||
                       !is_directory(directory);
    if (!never && !shown_on_every_device(directory)) {
      wanted.push_back(directory);
    }
  }
  // A directory inside another one wanted is shown with it.
  std::vector<std::string> directories;
  for (const std::string& directory : wanted) {
    if (std::none_of(wanted.begin(), wanted.end(), [&directory](const std::string& other) {
          return other != directory && inside(directory, other);
        })) {
      directories.push_back(directory);
    }
  }
  return directories;
}

}  // namespace kesp_simulated_device
