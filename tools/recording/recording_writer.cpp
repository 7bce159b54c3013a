// SPDX-License-Identifier: Apache-2.0
#include "recording_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recording_format.h"

namespace kesp_recording {
namespace {

constexpr const char kEnd[] = "\n]\n";
constexpr std::size_t kEndSize = sizeof kEnd - 1;

// Every signal that can be blocked waits while the file is mid-write, and
// is delivered, with whatever disposition it has, once the file is whole.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    (void)sigfillset(&all);
    (void)::sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { (void)::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  SignalsHeld(SignalsHeld&&) = delete;
  SignalsHeld& operator=(SignalsHeld&&) = delete;

 private:
  sigset_t before_{};
};

// Writes the whole of `text`: at offset `at` when it is zero or more
// (pwrite, which leaves the descriptor's own offset alone), else where the
// descriptor stands. A write that makes no progress is an I/O error.
bool write_fully(int fd, const char* text, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t written = at < 0 ? ::write(fd, text, size) : ::pwrite(fd, text, size, at);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return false;
    }
    text += written;
    size -= static_cast<std::size_t>(written);
    if (at >= 0) {
      at += written;
    }
  }
  return true;
}

// Events written at the end of the trace, in place of its closing bracket,
// which they end with again.
bool append_events(TraceFile* trace, Text* events) {
  events->add(kEnd);
  if (!events->fits()) {
    errno = EOVERFLOW;
    return false;
  }
  const SignalsHeld held;
  if (write_fully(trace->fd, events->data(), events->size(), trace->end)) {
    trace->end += static_cast<off_t>(events->size() - kEndSize);
    return true;
  }
  // Back to the sample before, in the room it held already, so that even
  // a full file system takes the closing bracket again; a trace not yet
  // begun has none, and is left empty.
  const int error = errno;
  if (trace->end == 0) {
    (void)::ftruncate(trace->fd, 0);
  } else {
    (void)::ftruncate(trace->fd, trace->end + static_cast<off_t>(kEndSize));
    (void)write_fully(trace->fd, kEnd, kEndSize, trace->end);
  }
  errno = error;
  return false;
}

// A counter event of track `name`, preceded by the separator from the event
// before: its opening, to its "args" object, which the values follow, each
// after the one before, and then end_counter().
void begin_counter(Text* events, const TraceFile& trace, long long time_us, const char* name) {
  events->add(",\n{\"name\":\"");
  events->add(name);
  events->add(R"(","ph":"C","ts":)");
  events->add_number(time_us);
  events->add(",\"pid\":");
  events->add_number(trace.pid);
  events->add(",\"tid\":");
  events->add_number(trace.pid);
  events->add(",\"args\":{");
}

// The key of one value, after the one before unless it is the first.
void add_key(Text* events, const char* key) {
  if (events->data()[events->size() - 1] != '{') {
    events->add_byte(',');
  }
  events->add_byte('"');
  events->add(key);
  events->add("\":");
}

void add_value(Text* events, const char* key, long long value) {
  add_key(events, key);
  events->add_number(value);
}

void end_counter(Text* events) { events->add("}}"); }

// A counter event of track `name` with `value` under `series`.
void add_counter(Text* events, const TraceFile& trace, long long time_us, const char* name,
                 const char* series, long long value) {
  begin_counter(events, trace, time_us, name);
  add_value(events, series, value);
  end_counter(events);
}

bool has_source(const Sample& sample) {
  return sample.source >= 0 &&
         static_cast<std::size_t>(sample.source) < sizeof kSourceWords / sizeof kSourceWords[0];
}

// Only what every reader takes: a finite headroom of zero or more, a status
// the format knows.
bool has_platform_headroom(const Sample& sample) {
  return std::isfinite(sample.platform_headroom) && sample.platform_headroom >= 0;
}

bool has_platform_status(const Sample& sample) {
  return sample.platform_status >= kLowestPlatformStatus &&
         sample.platform_status <= kHighestPlatformStatus;
}

// The headroom in the fewest decimals that give its float again, without
// an exponent: the platform answers a float, so 0.85 is written "0.85",
// not the digits of the double it is kept in.
void add_headroom(Text* line, double headroom) {
  char text[128];
  for (int decimals = 1; decimals <= 60; ++decimals) {
    (void)std::snprintf(text, sizeof text, "%.*f", decimals, headroom);
    if (std::strtof(text, nullptr) == static_cast<float>(headroom)) {
      break;
    }
  }
  line->add(text);
}

// Where a trace is begun: a new file in its destination's directory, made
// without a name where the file system can (O_TMPFILE), so that nothing is
// left if the process is killed before it is whole, and linked under its
// destination's name, or under this name beside it first when a file is
// there to be replaced (or where there is no unnamed file to be had).
constexpr char kStagedPrefix[] = ".kesp-probe-";
constexpr char kStagedName[] = ".kesp-probe-XXXXXX";

// Copies `text` into `into`, after the `used` bytes there; false when it
// does not fit, with errno ENAMETOOLONG.
bool put_text(char (&into)[PATH_MAX], std::size_t used, const char* text) {
  const std::size_t size = std::strlen(text);
  if (used + size >= sizeof into) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(into + used, text, size + 1);
  return true;
}

// The file the trace replaces: `path`, or where a symbolic link there leads,
// so that the link stays and its target becomes the trace. A file that is
// there must be a regular one: a FIFO or a device is never touched. `mode`
// is what the trace's permissions will be: the previous file's, or those a
// new file would get. Returns nullptr, or what is wrong.
const char* destination_of(const char* path, char (&destination)[PATH_MAX], mode_t* mode) {
  struct stat status {};
  if (::stat(path, &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      return "not a regular file";
    }
    *mode = status.st_mode & 07777U;
    struct stat link {};
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
      return ::realpath(path, destination) != nullptr ? nullptr : std::strerror(errno);
    }
  } else {
    const int error = errno;
    struct stat link {};
    if (error != ENOENT || ::lstat(path, &link) == 0) {
      return std::strerror(error);  // ENOENT here: a link that leads nowhere
    }
    const mode_t mask = ::umask(0);
    (void)::umask(mask);
    *mode = 0644U & ~mask;
  }
  return put_text(destination, 0, path) ? nullptr : std::strerror(errno);
}

// The directory of `destination`, ending with its '/', or "" for the
// working directory; false when it and `name` do not fit `into`.
bool in_directory_of(const char* destination, const char* name, char (&into)[PATH_MAX]) {
  const char* slash = std::strrchr(destination, '/');
  const std::size_t directory =
      slash == nullptr ? 0 : static_cast<std::size_t>(slash - destination) + 1;
  if (directory >= sizeof into) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(into, destination, directory);
  into[directory] = '\0';
  return put_text(into, directory, name);
}

// A new file for the trace in the directory of `destination`: unnamed where
// the file system can make one and a procfs can name it later (`staged`
// then ""), else named `staged`.
int new_file(const char* destination, char (&staged)[PATH_MAX]) {
  staged[0] = '\0';
#ifdef O_TMPFILE
  char directory[PATH_MAX];
  if (::access("/proc/self/fd", X_OK) == 0 && in_directory_of(destination, ".", directory)) {
    const int fd = ::open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // A file system without unnamed files refuses with EOPNOTSUPP, a
    // kernel that does not know the flag with EISDIR or EINVAL: a named
    // file then, as for any other failure, which it reports in its turn.
    if (fd >= 0) {
      return fd;
    }
  }
#endif
  if (!in_directory_of(destination, kStagedName, staged)) {
    return -1;
  }
  return ::mkostemp(staged, O_CLOEXEC);
}

// Puts the file, whole, at `destination`: an unnamed one is linked there
// when nothing is there, else it is given the staged name first; a named
// one is renamed over whatever is there. On failure, no staged name is left.
bool put_in_place(int fd, const char* destination, char (&staged)[PATH_MAX]) {
  if (staged[0] == '\0') {
    char descriptor[32];
    (void)std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, descriptor, AT_FDCWD, destination, AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
    for (int attempt = 0; staged[0] == '\0'; ++attempt) {
      char name[64];
      (void)std::snprintf(name, sizeof name, "%s%d-%d", kStagedPrefix, static_cast<int>(::getpid()),
                          attempt);
      if (!in_directory_of(destination, name, staged)) {
        return false;
      }
      if (::linkat(AT_FDCWD, descriptor, AT_FDCWD, staged, AT_SYMLINK_FOLLOW) != 0) {
        staged[0] = '\0';
        if (errno != EEXIST || attempt >= 100) {
          return false;
        }
      }
    }
  }
  if (::rename(staged, destination) == 0) {
    return true;
  }
  const int error = errno;
  (void)::unlink(staged);
  staged[0] = '\0';
  errno = error;
  return false;
}

}  // namespace

bool write_all(int fd, const char* text, std::size_t size) {
  return write_fully(fd, text, size, -1);
}

void Text::add(const char* text) {
  while (*text != '\0') {
    add_byte(*text++);
  }
}

void Text::add_byte(char byte) {
  if (used_ + 1 >= kMax) {
    fits_ = false;
    return;
  }
  text_[used_++] = byte;
  text_[used_] = '\0';
}

void Text::add_number(long long value, int digits) {
  char number[32];
  (void)std::snprintf(number, sizeof number, "%0*lld", digits, value);
  add(number);
}

void add_milliseconds(Text* line, long long microseconds) {
  line->add_number(microseconds / 1000);
  line->add_byte('.');
  line->add_number(microseconds % 1000, 3);
}

void add_csv_header(Text* line, bool readings) {
  line->add(kTimeColumn);
  line->add_byte(',');
  line->add(kScoreColumn);
  line->add_byte(',');
  line->add(kStatusColumn);
  line->add_byte(',');
  line->add(kSourceColumn);
  if (readings) {
    line->add_byte(',');
    line->add(kTemperatureColumn);
    line->add_byte(',');
    line->add(kLimitColumn);
  }
  line->add_byte(',');
  line->add(kSecondsLeftColumn);
  line->add_byte(',');
  line->add(kPlatformHeadroomColumn);
  line->add_byte(',');
  line->add(kPlatformStatusColumn);
  line->add_byte('\n');
}

void add_csv_row(Text* line, const Sample& sample, bool readings) {
  add_milliseconds(line, sample.time_us);
  line->add_byte(',');
  line->add_number(sample.score);
  line->add_byte(',');
  if (sample.status >= 0 &&
      static_cast<std::size_t>(sample.status) < sizeof kStatusWords / sizeof kStatusWords[0]) {
    line->add(kStatusWords[sample.status]);
  }
  line->add_byte(',');
  if (has_source(sample)) {
    line->add(kSourceWords[sample.source]);
  }
  if (readings) {
    for (const std::optional<std::int32_t>& reading : {sample.temperature, sample.limit}) {
      line->add_byte(',');
      if (reading) {
        line->add_number(*reading);
      }
    }
  }
  line->add_byte(',');
  if (sample.seconds_left_ms >= 0) {
    add_milliseconds(line, sample.seconds_left_ms);
  }
  line->add_byte(',');
  if (has_platform_headroom(sample)) {
    add_headroom(line, sample.platform_headroom);
  }
  line->add_byte(',');
  if (has_platform_status(sample)) {
    line->add_number(sample.platform_status);
  }
  line->add_byte('\n');
}

const char* open_trace(const char* path, const char* process, TraceFile* trace) {
  // From the new file's creation to its place at `path`: a stop signal
  // meanwhile waits, so no staged file is left behind.
  const SignalsHeld held;
  char destination[PATH_MAX];
  char staged[PATH_MAX];
  mode_t mode = 0;
  const char* problem = destination_of(path, destination, &mode);
  if (problem != nullptr) {
    return problem;
  }
  trace->fd = new_file(destination, staged);
  if (trace->fd < 0) {
    return std::strerror(errno);
  }
  trace->pid = static_cast<int>(::getpid());
  Text opening;
  opening.add("[\n{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":");
  opening.add_number(trace->pid);
  opening.add(",\"tid\":");
  opening.add_number(trace->pid);
  opening.add(R"(,"args":{"name":")");
  opening.add(process);
  opening.add("\"}}");
  trace->end = 0;
  if (::fchmod(trace->fd, mode) != 0 || !append_events(trace, &opening) ||
      !put_in_place(trace->fd, destination, staged)) {
    const int error = errno;
    (void)::close(trace->fd);
    trace->fd = -1;
    if (staged[0] != '\0') {
      (void)::unlink(staged);
    }
    return std::strerror(error);
  }
  return nullptr;
}

bool write_trace_sample(TraceFile* trace, const Sample& sample) {
  Text events;
  begin_counter(&events, *trace, sample.time_us, kScoreTrack);
  add_value(&events, kScoreColumn, sample.score);
  if (sample.status >= 0) {
    add_value(&events, kStatusColumn, sample.status);
  }
  if (sample.seconds_left_ms >= 0) {
    add_key(&events, kSecondsLeftColumn);
    add_milliseconds(&events, sample.seconds_left_ms);
  }
  if (has_source(sample)) {
    add_value(&events, kSourceColumn, sample.source);
  }
  end_counter(&events);
  if (sample.temperature) {
    add_counter(&events, *trace, sample.time_us, kTemperatureTrack, kTemperatureColumn,
                *sample.temperature);
  }
  if (sample.limit) {
    add_counter(&events, *trace, sample.time_us, kLimitTrack, kLimitColumn, *sample.limit);
  }
  if (has_platform_headroom(sample) || has_platform_status(sample)) {
    begin_counter(&events, *trace, sample.time_us, kPlatformTrack);
    if (has_platform_headroom(sample)) {
      add_key(&events, kPlatformHeadroomColumn);
      add_headroom(&events, sample.platform_headroom);
    }
    if (has_platform_status(sample)) {
      add_value(&events, kPlatformStatusColumn, sample.platform_status);
    }
    end_counter(&events);
  }
  return append_events(trace, &events);
}

bool close_trace(TraceFile* trace) {
  const int fd = trace->fd;
  trace->fd = -1;
  return ::close(fd) == 0;
}

}  // namespace kesp_recording
