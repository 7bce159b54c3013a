#include "trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace kesp_probe {
namespace {

constexpr const char kEnd[] = "\n]\n";
constexpr std::size_t kEventsMax = 512;  // three events of at most 130 bytes

bool write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, text, size);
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
  }
  return true;
}

// Text made of formatted pieces, cut short rather than overrun.
struct Events {
  char text[kEventsMax];
  std::size_t used = 0;
  bool fits = true;
};

char* end_of(Events* events) { return events->text + events->used; }
std::size_t room_in(const Events& events) { return sizeof events.text - events.used; }

// Takes in what snprintf, given end_of and room_in, returned.
void advance(Events* events, int formatted) {
  if (formatted < 0 || static_cast<std::size_t>(formatted) >= room_in(*events)) {
    events->fits = false;
    events->text[events->used] = '\0';
    return;
  }
  events->used += static_cast<std::size_t>(formatted);
}

// One counter event, preceded by the separator from the event before.
void add_counter(Events* events, const TraceFile& trace, long long time_us, const char* name,
                 const char* series, long long value) {
  advance(events,
          std::snprintf(end_of(events), room_in(*events),
                        ",\n{\"name\":\"%s\",\"ph\":\"C\",\"ts\":%lld,\"pid\":%d,\"tid\":%d,"
                        "\"args\":{\"%s\":%lld}}",
                        name, time_us, trace.pid, trace.pid, series, value));
}

bool write_events(const TraceFile& trace, const Events& events) {
  if (!events.fits) {
    errno = EOVERFLOW;
    return false;
  }
  return write_all(trace.fd, events.text, events.used);
}

}  // namespace

bool open_trace(const char* path, const char* process, TraceFile* trace) {
  trace->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (trace->fd < 0) {
    return false;
  }
  trace->pid = static_cast<int>(::getpid());
  Events opening;
  advance(&opening, std::snprintf(end_of(&opening), room_in(opening),
                                  "[\n{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%d,"
                                  "\"tid\":%d,\"args\":{\"name\":\"%s\"}}",
                                  trace->pid, trace->pid, process));
  if (!write_events(*trace, opening)) {
    const int error = errno;
    (void)::close(trace->fd);
    (void)::unlink(path);
    trace->fd = -1;
    errno = error;
    return false;
  }
  return true;
}

bool write_trace_sample(const TraceFile& trace, const TraceSample& sample) {
  Events events;
  add_counter(&events, trace, sample.time_us, "kesp", "score", sample.score);
  if (sample.has_temperature) {
    add_counter(&events, trace, sample.time_us, "CPU", "temperature", sample.temperature);
  }
  if (sample.has_limit) {
    add_counter(&events, trace, sample.time_us, "thermal", "limit", sample.limit);
  }
  return write_events(trace, events);
}

bool close_trace(const TraceFile& trace) {
  const bool written = write_all(trace.fd, kEnd, sizeof kEnd - 1);
  const int error = errno;
  if (::close(trace.fd) != 0) {
    return false;
  }
  errno = error;
  return written;
}

void write_trace_end(int fd) { (void)::write(fd, kEnd, sizeof kEnd - 1); }

}  // namespace kesp_probe
