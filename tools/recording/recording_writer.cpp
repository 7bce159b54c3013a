#include "recording_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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

// One counter event, preceded by the separator from the event before.
// A counter event of track `name` with `value` under `series` and, when
// `other` is not null, `other_value` under `other`.
void add_counter(Text* events, const TraceFile& trace, long long time_us, const char* name,
                 const char* series, long long value, const char* other = nullptr,
                 long long other_value = 0, const char* decimal = nullptr,
                 long long decimal_thousandths = -1) {
  events->add(",\n{\"name\":\"");
  events->add(name);
  events->add(R"(","ph":"C","ts":)");
  events->add_number(time_us);
  events->add(",\"pid\":");
  events->add_number(trace.pid);
  events->add(",\"tid\":");
  events->add_number(trace.pid);
  events->add(R"(,"args":{")");
  events->add(series);
  events->add("\":");
  events->add_number(value);
  if (other != nullptr) {
    events->add(",\"");
    events->add(other);
    events->add("\":");
    events->add_number(other_value);
  }
  if (decimal != nullptr && decimal_thousandths >= 0) {
    events->add(",\"");
    events->add(decimal);
    events->add("\":");
    add_milliseconds(events, decimal_thousandths);
  }
  events->add("}}");
}

bool is_regular(const char* path) {
  struct stat status {};
  return ::stat(path, &status) != 0 || S_ISREG(status.st_mode);
}

// The trace's descriptor: a new file, or a regular one that was there. A
// FIFO is not opened at all (without a reader, open would block), and
// O_NONBLOCK covers one put in its place meanwhile.
const char* open_regular(const char* path, TraceFile* trace) {
  trace->fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  trace->created = trace->fd >= 0;
  if (trace->fd < 0 && errno == EEXIST) {
    if (!is_regular(path)) {
      return "not a regular file";
    }
    trace->fd = ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  if (trace->fd < 0) {
    return std::strerror(errno);
  }
  struct stat status {};
  if (::fstat(trace->fd, &status) != 0) {
    return std::strerror(errno);
  }
  trace->device = status.st_dev;
  trace->inode = status.st_ino;
  if (!S_ISREG(status.st_mode)) {
    return "not a regular file";
  }
  if (!trace->created && ::ftruncate(trace->fd, 0) != 0) {
    return std::strerror(errno);
  }
  return nullptr;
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
  if (readings) {
    line->add_byte(',');
    line->add(kTemperatureColumn);
    line->add_byte(',');
    line->add(kLimitColumn);
  }
  line->add_byte(',');
  line->add(kSecondsLeftColumn);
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
  line->add_byte('\n');
}

const char* open_trace(const char* path, const char* process, TraceFile* trace) {
  // From before the file exists until its opening is whole: a stop signal
  // meanwhile leaves either no file or a valid one.
  const SignalsHeld held;
  trace->path = path;
  const char* problem = open_regular(path, trace);
  if (problem == nullptr) {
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
    if (!append_events(trace, &opening)) {
      problem = std::strerror(errno);
    }
  }
  if (problem != nullptr) {
    const int error = errno;
    discard_trace(trace);
    errno = error;
  }
  return problem;
}

bool write_trace_sample(TraceFile* trace, const Sample& sample) {
  Text events;
  add_counter(&events, *trace, sample.time_us, kScoreTrack, kScoreColumn, sample.score,
              sample.status >= 0 ? kStatusColumn : nullptr, sample.status, kSecondsLeftColumn,
              sample.seconds_left_ms);
  if (sample.temperature) {
    add_counter(&events, *trace, sample.time_us, kTemperatureTrack, kTemperatureColumn,
                *sample.temperature);
  }
  if (sample.limit) {
    add_counter(&events, *trace, sample.time_us, kLimitTrack, kLimitColumn, *sample.limit);
  }
  return append_events(trace, &events);
}

bool close_trace(TraceFile* trace) {
  const int fd = trace->fd;
  trace->fd = -1;
  return ::close(fd) == 0;
}

void discard_trace(TraceFile* trace) {
  if (trace->fd >= 0) {
    (void)::close(trace->fd);
    trace->fd = -1;
  }
  struct stat status {};
  if (trace->created && ::stat(trace->path, &status) == 0 && status.st_dev == trace->device &&
      status.st_ino == trace->inode) {
    (void)::unlink(trace->path);
  }
  trace->created = false;
}

}  // namespace kesp_recording
