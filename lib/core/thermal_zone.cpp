// SPDX-License-Identifier: Apache-2.0
// Finding the thermal zone a caller names by its type, once, at a state's
// beginning: its temperature file is then read as a driver entry is.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "kesp_core/entry_reading.h"
#include "kesp_core/sources.h"

namespace kesp {
namespace {

// A path built piece by piece in a fixed buffer; `full` once a piece did
// not fit, which makes the path unusable.
struct PathBuilder {
  char (&path)[kZonePathMax];
  std::size_t length = 0;
  bool full = false;

  void add(const char* text) {
    const std::size_t size = std::strlen(text);
    if (full || size >= kZonePathMax - length) {
      full = true;
      return;
    }
    std::memcpy(path + length, text, size);
    length += size;
    path[length] = '\0';
  }

  void add(int number) {
    char digits[12] = {};
    std::size_t at = sizeof digits - 1;
    do {
      digits[--at] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && at > 0);
    add(digits + at);
  }
};

// Whether `text` begins with the `size` bytes of `prefix`. A loop rather
// than memcmp, which a compiler may turn into bcmp: a call the library
// does not import.
bool same_bytes(const char* text, const char* prefix, std::size_t size) {
  for (std::size_t at = 0; at < size; ++at) {
    if (text[at] != prefix[at]) {
      return false;
    }
  }
  return true;
}

// Whether the file at `path` begins with `prefix`: its first bytes, read
// without waiting, as the entries are opened.
bool starts_with(const char* path, const char* prefix) {
  const int caller_errno = errno;
  const int fd = ::open(path, kEntryOpenFlags);
  bool match = false;
  if (fd >= 0) {
    char text[kZoneTypeMax] = {};
    const std::size_t wanted = std::strlen(prefix);
    const ssize_t got = ::read(fd, text, sizeof text);
    match = got >= 0 && wanted <= static_cast<std::size_t>(got) && same_bytes(text, prefix, wanted);
    (void)::close(fd);
  }
  errno = caller_errno;
  return match;
}

}  // namespace

bool find_zone(const char* root, const char* type, char (&path)[kZonePathMax]) {
  path[0] = '\0';
  if (root == nullptr || type == nullptr || type[0] == '\0' || std::strlen(type) > kZoneTypeMax) {
    return false;
  }
  for (int zone = 0; zone < kZonesMax; ++zone) {
    PathBuilder builder{path};
    builder.add(root);
    builder.add("/thermal_zone");
    builder.add(zone);
    const std::size_t directory = builder.length;
    builder.add("/type");
    if (builder.full) {
      break;
    }
    if (starts_with(path, type)) {
      builder.length = directory;
      builder.add("/temp");
      if (!builder.full) {
        return true;
      }
      break;
    }
  }
  path[0] = '\0';
  return false;
}

}  // namespace kesp
