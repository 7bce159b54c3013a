// SPDX-License-Identifier: Apache-2.0
#include "recording_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "echoed.h"
#include "kesp.h"
#include "reader_parts.h"
#include "recording_format.h"

namespace kesp_recording {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kMaxNs = std::numeric_limits<std::int64_t>::max();

// How many bytes of a field an error line echoes, escapes included.
constexpr std::size_t kEchoed = 40;

// The most a recording holds, read whole: a 10 million-row CSV is about
// 190 MB.
constexpr std::int64_t kMaxBytes = kMaxRecordingBytes;

constexpr std::int64_t kMinScore = KESP_SCORE_MIN;
constexpr std::int64_t kMaxScore = KESP_SCORE_MAX;

// The UTF-8 byte-order mark some editors put at the start of a text.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Nanoseconds as milliseconds, "100" or "100.5".
std::string milliseconds_text(std::int64_t ns) {
  std::string text = std::to_string(ns / kNsPerMs);
  std::string fraction = std::to_string(kNsPerMs + ns % kNsPerMs).substr(1);
  while (!fraction.empty() && fraction.back() == '0') {
    fraction.pop_back();
  }
  return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace

void refuse(const Place& place, const std::string& why) {
  throw RecordingError(echoed_name(place.name.c_str()).text +
                       (place.line > 0 ? ":" + std::to_string(place.line) : "") + ": " + why);
}

namespace {

// A decimal number of `unit_ns` units, "1250" or "1250.125", in
// nanoseconds, digits below a nanosecond dropped; false when it is no such
// number, with `past` set when it is one beyond kMaxNs.
bool decimal_to_ns(const std::string& text, std::int64_t unit_ns, std::int64_t* ns, bool* past) {
  std::size_t at = 0;
  std::int64_t whole = 0;
  *past = false;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    if (whole > (kMaxNs - (text[at] - '0')) / 10) {
      *past = true;
    } else {
      whole = whole * 10 + (text[at] - '0');
    }
  }
  const bool has_whole = at > 0;
  std::int64_t fraction = 0;
  std::int64_t scale = unit_ns;
  bool has_fraction = false;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && is_digit(text[at]); ++at) {
      has_fraction = true;
      if (scale > 1) {  // digits below a nanosecond are dropped
        scale /= 10;
        fraction += (text[at] - '0') * scale;
      }
    }
  }
  if (at != text.size() || !(has_whole || has_fraction)) {
    return false;
  }
  *past = *past || whole > (kMaxNs - fraction) / unit_ns;
  *ns = *past ? kMaxNs : whole * unit_ns + fraction;
  return true;
}

// kMaxNs in `unit_ns` units, as decimal_to_ns reads them.
std::string most_in(std::int64_t unit_ns) {
  std::string fraction = std::to_string(unit_ns + kMaxNs % unit_ns).substr(1);
  return std::to_string(kMaxNs / unit_ns) + "." + fraction;
}

std::int64_t time_to_ns(const std::string& text, const Place& place, std::int64_t unit_ns,
                        const char* unit, const char* what) {
  if (text.size() > 1 && text[0] == '-' && is_digit(text[1])) {
    refuse(place, std::string("a negative ") + what + ": " + echoed(text));
  }
  std::int64_t ns = 0;
  bool past = false;
  if (!decimal_to_ns(text, unit_ns, &ns, &past)) {
    refuse(place, std::string("a ") + what + " that is not a number of " + unit + "s: '" +
                      echoed(text) + "'");
  }
  if (past) {
    refuse(place, std::string("a ") + what + " past " + most_in(unit_ns) + " " +
                      (unit_ns == kNsPerMs   ? "ms"
                       : unit_ns == kNsPerUs ? "us"
                                             : "s") +
                      ", the most a signed 64-bit count of nanoseconds holds: '" + echoed(text) +
                      "'");
  }
  return ns;
}

}  // namespace

std::int64_t milliseconds_to_ns(const std::string& text, const Place& place) {
  return time_to_ns(text, place, kNsPerMs, "millisecond", "time");
}

std::int64_t seconds_to_ns(const std::string& text, const Place& place) {
  return time_to_ns(text, place, kNsPerMs * 1000, "second", "seconds left");
}

std::int64_t microseconds_to_ns(const std::string& text, const Place& place) {
  return time_to_ns(text, place, kNsPerUs, "microsecond", "time stamp");
}

bool parse_integer(const std::string& text, std::int64_t* value, bool* too_large) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  *too_large = false;
  if (text.size() == first) {
    return false;
  }
  // Counted below zero, where the 64-bit range reaches one further.
  std::int64_t below = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (std::size_t at = first; at < text.size(); ++at) {
    if (!is_digit(text[at])) {
      return false;
    }
    const int digit = text[at] - '0';
    if (below < (kMin + digit) / 10) {
      *too_large = true;
    } else {
      below = below * 10 - digit;
    }
  }
  if (!negative && below == kMin) {
    *too_large = true;
  }
  if (*too_large) {
    return false;
  }
  *value = negative ? below : -below;
  return true;
}

std::string echoed(const std::string& text) {
  char shown[kEchoed + 64];
  return {shown, echo(text.data(), text.size(), kEchoed, shown)};
}

int score_of(const std::string& text, const Place& place) {
  std::int64_t value = 0;
  bool too_large = false;
  if (!parse_integer(text, &value, &too_large) || value < kMinScore || value > kMaxScore) {
    refuse(place, "a score that is not an integer from " + std::to_string(kMinScore) + " to " +
                      std::to_string(kMaxScore) + ": '" + echoed(text) + "'");
  }
  return static_cast<int>(value);
}

int status_of_number(const std::string& text, const Place& place) {
  constexpr std::int64_t kStatuses = sizeof kStatusWords / sizeof kStatusWords[0];
  std::int64_t value = 0;
  bool too_large = false;
  if (!parse_integer(text, &value, &too_large) || value < 0 || value >= kStatuses) {
    refuse(place, "a status that is not a number from 0 to " + std::to_string(kStatuses - 1));
  }
  return static_cast<int>(value);
}

std::string platform_headroom_of(const std::string& text, const Place& place) {
  if (!text.empty() && text[0] == '-') {
    refuse(place, "a negative platform headroom: '" + echoed(text) + "'");
  }
  std::int64_t ns = 0;
  bool past = false;
  // The grammar of a time, which takes no sign, no exponent, no infinity.
  if (!decimal_to_ns(text, 1, &ns, &past)) {
    refuse(place, "a platform headroom that is not a decimal number: '" + echoed(text) + "'");
  }
  if (!std::isfinite(std::strtod(text.c_str(), nullptr))) {
    refuse(place, "a platform headroom that is not finite: '" + echoed(text) + "'");
  }
  return text;
}

int platform_status_of(const std::string& text, const Place& place) {
  std::int64_t value = 0;
  bool too_large = false;
  if (!parse_integer(text, &value, &too_large) || value < kLowestPlatformStatus ||
      value > kHighestPlatformStatus) {
    refuse(place, "a platform status that is not an integer from " +
                      std::to_string(kLowestPlatformStatus) + " to " +
                      std::to_string(kHighestPlatformStatus) + ": '" + echoed(text) + "'");
  }
  return static_cast<int>(value);
}

int source_of_number(const std::string& text, const Place& place) {
  constexpr std::int64_t kSources = sizeof kSourceWords / sizeof kSourceWords[0];
  std::int64_t value = 0;
  bool too_large = false;
  if (!parse_integer(text, &value, &too_large) || value < 0 || value >= kSources) {
    refuse(place, "a source that is not a number from 0 to " + std::to_string(kSources - 1));
  }
  return static_cast<int>(value);
}

void check_field_size(std::size_t size, const Place& place) {
  if (size > static_cast<std::size_t>(kMaxFieldBytes)) {
    refuse(place, "a field of " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kMaxFieldBytes) + " a field may hold");
  }
}

RecordedEntry reading(std::int64_t value) { return {RecordedEntry::Kind::reading, value, {}}; }

void add_sample(Recording* recording, RecordedSample sample, const Place& place) {
  if (!recording->empty() && sample.time_ns < recording->back().time_ns) {
    refuse(place, "the time goes backwards, to " + milliseconds_text(sample.time_ns) +
                      " ms after " + milliseconds_text(recording->back().time_ns) + " ms");
  }
  recording->push_back(std::move(sample));
}

namespace {

// Where the first byte of `text` stands that is no part of well-formed
// UTF-8 (an overlong form, a surrogate, past U+10FFFF, cut short), or npos.
std::size_t first_not_utf8(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The length of the sequence, and the range of its second byte.
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      low = lead == 0xE0 ? 0xA0 : low;
      high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      low = lead == 0xF0 ? 0x90 : low;
      high = lead == 0xF4 ? 0x8F : high;
    } else {
      return at;
    }
    if (text.size() - at < length) {
      return at;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
        return at;
      }
    }
    at += length;
  }
  return std::string::npos;
}

}  // namespace

Recording parse_recording(const std::string& text, const std::string& name) {
  // Text in UTF-8, no other: one reader substituting bytes and another
  // refusing them would read one file two ways.
  const std::size_t bad = first_not_utf8(text);
  if (bad != std::string::npos) {
    refuse({name, 1 + static_cast<int>(std::count(
                          text.begin(), text.begin() + static_cast<std::ptrdiff_t>(bad), '\n'))},
           "not UTF-8 text");
  }
  // A byte-order mark, which some editors write, is no part of the header.
  const std::size_t mark = text.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  const std::size_t start = text.find_first_not_of(" \t\r\n", mark);
  if (start == std::string::npos) {
    refuse({name, 0}, std::string("empty; a scenario starts with the header ") + kTimeColumn + "," +
                          kScoreColumn + "," + kTemperatureColumn + "," + kLimitColumn);
  }
  if (text[start] == '[' || text[start] == '{') {
    return parse_trace_recording(mark == 0 ? text : text.substr(mark), name);
  }
  return parse_csv_recording(mark == 0 ? text : text.substr(mark), name);
}

namespace {

// Reads all of `fd`, a pipe, counting as it reads: refused (with
// `too_large`) as soon as it passes kMaxBytes. The bytes are kept in
// blocks, never moved while they come, and then put together in one string
// block by block, each freed once copied, so that the memory the reading
// takes stays within about kMaxBytes and a block, however much the writer
// sends.
std::string read_pipe(int fd, const std::string& too_large, std::string* problem) {
  constexpr std::size_t kFirstBlock = std::size_t{64} << 10U;
  constexpr std::size_t kLargestBlock = std::size_t{16} << 20U;
  std::vector<std::string> blocks;
  std::int64_t total = 0;
  for (std::size_t size = kFirstBlock; problem->empty();) {
    blocks.emplace_back();
    std::string& block = blocks.back();
    block.resize(size);
    std::size_t filled = 0;
    while (filled < size && problem->empty()) {
      const ssize_t n = ::read(fd, &block[filled], size - filled);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        *problem = std::strerror(errno);
      } else if (n == 0) {
        break;
      } else if (total + n > kMaxBytes) {
        *problem = too_large;
      } else {
        filled += static_cast<std::size_t>(n);
        total += n;
      }
    }
    block.resize(filled);
    if (filled < size) {
      break;  // the end, or a problem
    }
    size = std::min(size * 2, kLargestBlock);
  }
  std::string text;
  if (!problem->empty()) {
    return text;
  }
  text.reserve(static_cast<std::size_t>(total));
  for (std::string& block : blocks) {
    text += block;
    std::string().swap(block);
  }
  return text;
}

}  // namespace

Recording read_recording(const std::string& path) {
  // Without O_NONBLOCK, a FIFO without a writer would block the open for
  // ever; fstat then tells what was opened, whatever stood at the path
  // before.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    refuse({path, 0}, std::strerror(errno));
  }
  struct stat status {};
  const std::string too_large =
      "larger than " + std::to_string(kMaxBytes >> 30) + " GiB, the most a recording is read to";
  // Reads block from here on, as a pipe's writer may be slow: it is read
  // until it closes its end, however long that takes.
  std::string problem = ::fstat(fd, &status) != 0 || ::fcntl(fd, F_SETFL, 0) != 0
                            ? std::strerror(errno)
                            : std::string();
  if (problem.empty() && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    problem = "not a regular file or a pipe";
  } else if (problem.empty() && status.st_size > kMaxBytes) {
    problem = too_large;
  }
  std::string text;
  if (problem.empty() && S_ISFIFO(status.st_mode)) {
    text = read_pipe(fd, too_large, &problem);
  } else if (problem.empty()) {
    // A regular file: read to its size, and refused should it grow past
    // the limit while it is read.
    text.reserve(static_cast<std::size_t>(status.st_size));
    char chunk[65536];
    while (problem.empty()) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n < 0) {
        problem = std::strerror(errno);
      } else if (n == 0) {
        break;
      } else if (static_cast<std::int64_t>(text.size()) + n > kMaxBytes) {
        problem = too_large;
      } else {
        text.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
  ::close(fd);
  if (problem.empty() && text.empty() && S_ISFIFO(status.st_mode)) {
    // Its open did not wait for a writer, and none was there.
    problem = "a FIFO without a writer";
  }
  if (!problem.empty()) {
    refuse({path, 0}, problem);
  }
  return parse_recording(text, path);
}

std::string degrees_warning(const Recording& recording, const std::string& name) {
  std::int64_t largest = 0;
  for (const RecordedSample& sample : recording) {
    for (const RecordedEntry* entry : {&sample.sensor, &sample.limit}) {
      if (entry->kind == RecordedEntry::Kind::reading) {
        largest = std::max(largest, entry->reading);
      }
    }
  }
  if (largest <= 0 || largest >= kDegreesBelow) {
    return {};
  }
  return std::string(echoed_name(name.c_str()).text) +
         ": its readings look like degrees Celsius (the largest is " + std::to_string(largest) +
         "): the entries hold millidegrees, " + std::to_string(largest) + " °C being " +
         std::to_string(largest * 1000);
}

}  // namespace kesp_recording
