// SPDX-License-Identifier: Apache-2.0
// kesp-probe's CSV: a header naming the columns, then a row a sample. A
// field double-quoted as CSV quotes it ("" for a quote) may hold commas and
// line breaks, and is the entry's text as it stands.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reader_parts.h"
#include "recording_format.h"

namespace kesp_recording {
namespace {

struct Field {
  std::string text;
  bool quoted = false;
};

struct Record {
  std::vector<Field> fields;
  int line = 0;  // where it starts
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && is_blank(text[first])) {
    ++first;
  }
  while (last > first && (is_blank(text[last - 1]) || text[last - 1] == '\r')) {
    --last;
  }
  return text.substr(first, last - first);
}

// The records of a CSV text, one at a time, empty lines and comment lines
// (their first byte past the blanks a #) skipped.
class Records {
 public:
  Records(const std::string& text, const std::string& name) : text_(text), name_(name) {}

  bool next(Record* record) {
    skip_empty_lines();
    if (at_ >= text_.size()) {
      return false;
    }
    record->fields.clear();
    record->line = line_;
    for (;;) {
      record->fields.push_back(next_field(*record));
      if (at_ >= text_.size()) {
        return true;
      }
      const char separator = text_[at_++];
      if (separator == '\n') {
        ++line_;
        return true;
      }
    }
  }

 private:
  void skip_empty_lines() {
    for (;;) {
      std::size_t end = at_;
      while (end < text_.size() && (is_blank(text_[end]) || text_[end] == '\r')) {
        ++end;
      }
      if (end < text_.size() && text_[end] == '#') {
        // A comment line (version 5), passed over whole.
        end = text_.find('\n', end);
        end = end == std::string::npos ? text_.size() : end;
      }
      if (end < text_.size() && text_[end] == '\n') {
        at_ = end + 1;
        ++line_;
      } else if (end >= text_.size()) {
        at_ = end;
        return;
      } else {
        return;
      }
    }
  }

  // The field from here to the next ',' or line end, which it leaves next.
  Field next_field(const Record& record) {
    std::size_t start = at_;
    while (start < text_.size() && is_blank(text_[start])) {
      ++start;
    }
    Field field;
    if (start < text_.size() && text_[start] == '"') {
      field.quoted = true;
      at_ = start + 1;
      for (;;) {
        if (at_ >= text_.size()) {
          refuse({name_, record.line}, "a double-quoted field that never ends");
        }
        const char c = text_[at_++];
        check_field_size(field.text.size(), {name_, record.line});
        if (c == '"' && at_ < text_.size() && text_[at_] == '"') {
          field.text += '"';
          ++at_;
        } else if (c == '"') {
          break;
        } else {
          line_ += c == '\n' ? 1 : 0;
          field.text += c;
        }
      }
      while (at_ < text_.size() && (is_blank(text_[at_]) || text_[at_] == '\r')) {
        ++at_;
      }
      if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n') {
        refuse({name_, line_}, "text after a double-quoted field's closing quote");
      }
      return field;
    }
    const std::size_t end = text_.find_first_of(",\n", at_);
    const std::size_t stop = end == std::string::npos ? text_.size() : end;
    field.text = trimmed(text_.substr(at_, stop - at_));
    check_field_size(field.text.size(), {name_, record.line});
    at_ = stop;
    return field;
  }

  const std::string& text_;
  const std::string& name_;
  std::size_t at_ = 0;
  int line_ = 1;
};

struct Header {
  int time = -1;
  int score = -1;
  int status = -1;
  int temperature = -1;
  int limit = -1;
  int seconds_left = -1;
  int source = -1;
  int platform_headroom = -1;
  int platform_status = -1;
  std::size_t size = 0;
};

// The columns, listed for an error line, which stays within 200 bytes.
const std::string& columns() {
  static const std::string names =
      std::string(kTimeColumn) + ", then any of " + kScoreColumn + ", " + kStatusColumn + ", " +
      kSourceColumn + ", " + kTemperatureColumn + ", " + kLimitColumn + ", " + kSecondsLeftColumn +
      ", " + kPlatformHeadroomColumn + ", " + kPlatformStatusColumn;
  return names;
}

Header read_header(const Record& record, const std::string& name) {
  const Place place{name, record.line};
  const std::string& first = record.fields.front().text;
  if (first.empty() || (first[0] >= '0' && first[0] <= '9') || first[0] == '-' || first[0] == '.') {
    refuse(place, "no header naming the columns: " + std::string(columns()));
  }
  Header header;
  header.size = record.fields.size();
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    const std::string& column = record.fields[i].text;
    int* at = column == kTimeColumn               ? &header.time
              : column == kScoreColumn            ? &header.score
              : column == kStatusColumn           ? &header.status
              : column == kTemperatureColumn      ? &header.temperature
              : column == kLimitColumn            ? &header.limit
              : column == kSecondsLeftColumn      ? &header.seconds_left
              : column == kSourceColumn           ? &header.source
              : column == kPlatformHeadroomColumn ? &header.platform_headroom
              : column == kPlatformStatusColumn   ? &header.platform_status
                                                  : nullptr;
    if (at == nullptr) {
      // The known columns are listed beside a short name, as a typo is; a
      // long one leaves no room for them within an error line's bound.
      constexpr std::size_t kListedBeside = 24;
      const std::string shown = echoed(column);
      refuse(place, "unknown column '" + shown + "'" +
                        (shown.size() <= kListedBeside
                             ? "; known: " + columns()
                             : std::string(" (docs/recording-format.md lists the columns)")));
    }
    if (*at >= 0) {
      refuse(place, "the column '" + echoed(column) + "' twice");
    }
    *at = static_cast<int>(i);
  }
  // The entries' columns may be left out, as the probe does without --raw:
  // the entries are then missing in every row.
  if (header.time < 0) {
    refuse(place, std::string("no column '") + kTimeColumn + "'; the columns are " + columns());
  }
  return header;
}

// An empty field: the entry is missing; kUnopenableField: it refuses to
// open; a double-quoted field: its text; else a reading.
RecordedEntry entry_of(const Field& field, const char* column, const Place& place) {
  if (field.quoted) {
    return {RecordedEntry::Kind::text, 0, field.text};
  }
  if (field.text.empty()) {
    return {RecordedEntry::Kind::missing, 0, {}};
  }
  if (field.text == kUnopenableField) {
    return {RecordedEntry::Kind::unopenable, 0, {}};
  }
  std::int64_t value = 0;
  bool too_large = false;
  if (!parse_integer(field.text, &value, &too_large)) {
    refuse(place, std::string("the ") + column +
                      (too_large ? " does not fit in 64 bits: '" : " is not an integer: '") +
                      echoed(field.text) +
                      "' (double-quote a field to write its text as it stands)");
  }
  return kesp_recording::reading(value);
}

// The status column's word, or kNotRecorded for an empty field.
int status_of_word(const std::string& word, const Place& place) {
  if (word.empty()) {
    return kNotRecorded;
  }
  for (std::size_t i = 0; i < sizeof kStatusWords / sizeof kStatusWords[0]; ++i) {
    if (word == kStatusWords[i]) {
      return static_cast<int>(i);
    }
  }
  // The words are left out of the line, which would grow past 200 bytes.
  refuse(place, "a status that is no word of the format's: '" + echoed(word) + "'");
}

// The source column's word, or kNotRecorded for an empty field.
int source_of_word(const std::string& word, const Place& place) {
  if (word.empty()) {
    return kNotRecorded;
  }
  for (std::size_t i = 0; i < sizeof kSourceWords / sizeof kSourceWords[0]; ++i) {
    if (word == kSourceWords[i]) {
      return static_cast<int>(i);
    }
  }
  refuse(place, "a source that is no word of the format's: '" + echoed(word) + "'");
}

}  // namespace

Recording parse_csv_recording(const std::string& text, const std::string& name) {
  Records records(text, name);
  Record record;
  if (!records.next(&record)) {  // the caller checked for text: here it was comments alone
    refuse({name, 0}, std::string("only comments; a scenario starts with the header ") +
                          kTimeColumn + "," + kScoreColumn + "," + kTemperatureColumn + "," +
                          kLimitColumn);
  }
  const Header header = read_header(record, name);
  Recording recording;
  // A row a line, or fewer: room for all at once, rather than twice the
  // room while the rows are moved to a larger block.
  recording.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  while (records.next(&record)) {
    const Place place{name, record.line};
    if (record.fields.size() != header.size) {
      refuse(place, std::to_string(record.fields.size()) + " fields where the header names " +
                        std::to_string(header.size));
    }
    const auto field = [&record](int index) -> const Field& {
      return record.fields[static_cast<std::size_t>(index)];
    };
    RecordedSample sample;
    sample.time_ns = milliseconds_to_ns(field(header.time).text, place);
    if (header.temperature >= 0) {
      sample.sensor = entry_of(field(header.temperature), kTemperatureColumn, place);
    }
    if (header.limit >= 0) {
      sample.limit = entry_of(field(header.limit), kLimitColumn, place);
    }
    if (header.score >= 0 && !field(header.score).text.empty()) {
      sample.score = score_of(field(header.score).text, place);
    }
    if (header.status >= 0) {
      sample.status = status_of_word(field(header.status).text, place);
    }
    if (header.seconds_left >= 0 && !field(header.seconds_left).text.empty()) {
      sample.seconds_left_ns = seconds_to_ns(field(header.seconds_left).text, place);
    }
    if (header.source >= 0) {
      sample.source = source_of_word(field(header.source).text, place);
    }
    if (header.platform_headroom >= 0 && !field(header.platform_headroom).text.empty()) {
      sample.platform_headroom = platform_headroom_of(field(header.platform_headroom).text, place);
    }
    if (header.platform_status >= 0 && !field(header.platform_status).text.empty()) {
      sample.platform_status = platform_status_of(field(header.platform_status).text, place);
    }
    add_sample(&recording, std::move(sample), place);
  }
  if (recording.empty()) {
    refuse({name, 0}, "no rows after the header");
  }
  return recording;
}

}  // namespace kesp_recording
