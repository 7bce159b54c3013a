/*
 * Loads a recording into memory and hands its text to one of two parsers, chosen by the first
 * character that is not blank. read_recording collects the bytes and parse_recording makes the
 * choice; the functions for times, sample order and refusals sit outside the unnamed namespace, so
 * other source files can call them too. Failures found here end in refuse, which throws
 * RecordingError, so a caller gets either a recording or an exception.
 */
#include "recording_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "reader_parts.h"
#include "recording_format.h"

namespace kesp_recording {
namespace {

// Times in a recording are at most this far from its start: a thousand
// years, well inside what nanoseconds in 64 bits hold.
constexpr std::int64_t kMaxMilliseconds = 31'556'952'000'000;
constexpr std::int64_t kNsPerMs = 1'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Nanoseconds as milliseconds, "100" or "100.5".
std::string milliseconds_text(std::int64_t ns) {
  std::string text = std::to_string(ns / kNsPerMs);
  // Adding a whole millisecond before the cut keeps leading zeros: a remainder of 50'000 ns
  // becomes "1050000", then "050000", then "05" once the zeros at the end are gone.
  std::string fraction = std::to_string(kNsPerMs + ns % kNsPerMs).substr(1);
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.pop_back();
  }
  return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace

// Does not return, and callers rely on that: they go on without a check of their own. A line of 0
// means no particular line and is left out, "run.csv: why" instead of "run.csv:12: why".
void refuse(const Place& place, const std::string& why) {
  throw RecordingError(place.name + (place.line > 0 ? ":" + std::to_string(place.line) : "") +
                       ": " + why);
}

std::int64_t milliseconds_to_ns(const std::string& text, const Place& place) {
  std::size_t at = 0;
  // Only a minus right before a digit gets this message; "-" and "-.5" fail at the last check
  // instead.
  if (!text.empty() && text[0] == '-' && text.size() > 1 && is_digit(text[1])) {
    refuse(place, "a negative time: " + text);
  }
  std::int64_t whole = 0;
  while (at < text.size() && is_digit(text[at])) {
    whole = whole * 10 + (text[at] - '0');
    if (whole > kMaxMilliseconds) {
      refuse(place, "a time beyond a thousand years: " + text);
    }
    ++at;
  }
  const bool has_whole = at > 0;
  std::int64_t fraction = 0;
  std::int64_t scale = kNsPerMs;
  bool has_fraction = false;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && is_digit(text[at]); ++at) {
      has_fraction = true;
      if (scale > 1) {  // digits below a nanosecond are dropped
        // The scale shrinks before it is used, so the first digit counts 100'000 ns each:
        // "12.3456789" gives a fraction of 345'678, without the 9.
        scale /= 10;
        fraction += (text[at] - '0') * scale;
      }
    }
  }
  // "5." and ".5" pass; "", ".", "1e3" and a number with a blank after it do not.
  if (at != text.size() || !(has_whole || has_fraction)) {
    refuse(place, "a time that is not a number of milliseconds: '" + text + "'");
  }
  return whole * kNsPerMs + fraction;
}

RecordedEntry reading(std::int64_t value) { return {RecordedEntry::Kind::reading, value, {}}; }

void add_sample(Recording* recording, RecordedSample sample, const Place& place) {
  // Equal times pass, and such samples keep the order they were added in.
  if (!recording->empty() && sample.time_ns < recording->back().time_ns) {
    refuse(place, "the time goes backwards, to " + milliseconds_text(sample.time_ns) +
                      " ms after " + milliseconds_text(recording->back().time_ns) + " ms");
  }
  recording->push_back(std::move(sample));
}

Recording parse_recording(const std::string& text, const std::string& name) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) {
    refuse({name, 0}, std::string("empty; a scenario starts with the header ") + kTimeColumn + "," +
                          kScoreColumn + "," + kTemperatureColumn + "," + kLimitColumn);
  }
  // The parser gets the text uncut, leading blanks included.
  if (text[start] == '[' || text[start] == '{') {
    return parse_trace_recording(text, name);
  }
  return parse_csv_recording(text, name);
}

Recording read_recording(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    refuse({path, 0}, std::strerror(errno));
  }
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // Saved first because close may overwrite errno; the descriptor is closed before refuse
      // throws.
      const int error = errno;
      ::close(fd);
      refuse({path, 0}, std::strerror(error));
    }
    if (n == 0) {
      break;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_recording(text, path);
}

}  // namespace kesp_recording
