// SPDX-License-Identifier: Apache-2.0
// kesp-probe's JSON trace: an array of trace events, each sample its
// counter events at one time stamp (microseconds): the score's, then the
// temperature's and the limit's when the probe could read them
// (recording_format.h names their tracks).
// An entry without its event in a sample was missing or unreadable then.
// The array may lack its end, as a trace cut off by a reboot does; what
// stands after the last whole event, and the sample it was part of, are
// then dropped.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reader_parts.h"
#include "recording_format.h"

namespace kesp_recording {
namespace {

// A JSON value, of which only what a counter event needs is kept.
struct Value {
  enum class Kind { null, boolean, number, text, array, object };
  Kind kind = Kind::null;
  std::string text;  // of a string; of a number, as it is written
  std::vector<std::pair<std::string, Value>> members;

  const Value* member(const char* key) const {
    for (const auto& [name, value] : members) {
      if (name == key) {
        return &value;
      }
    }
    return nullptr;
  }
};

// What ended a parse: the text ran out (a trace cut off), or is not JSON.
struct CutOff {};
struct NotJson {
  std::size_t at;
};
// An object that names a key twice, which no reader gives a meaning.
struct KeyTwice {};
// A string or number longer than a field may be (the size is a lower bound
// for a string, whose reading stops there).
struct TooLong {
  std::size_t at;
  std::size_t size;
};

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::size_t at() const { return at_; }

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }

  // The next character after white space, consumed when it is `c`.
  bool take(char c) {
    skip_space();
    if (at_ >= text_.size()) {
      throw CutOff{};
    }
    if (text_[at_] != c) {
      return false;
    }
    ++at_;
    return true;
  }

  void expect(char c) {
    if (!take(c)) {
      throw NotJson{at_};
    }
  }

  // Recursive for nested values, to a depth of kMaxDepth at most.
  Value value(int depth = 0) {  // NOLINT(misc-no-recursion)
    constexpr int kMaxDepth = 32;
    if (depth > kMaxDepth) {
      throw NotJson{at_};
    }
    Value result;
    if (take('{')) {
      result.kind = Value::Kind::object;
      if (take('}')) {
        return result;
      }
      do {
        std::string key = string();
        expect(':');
        result.members.emplace_back(std::move(key), value(depth + 1));
      } while (take(','));
      expect('}');
      // Checked once the object is whole, as a cut-off object is no fault.
      check_keys(result);
    } else if (take('[')) {
      result.kind = Value::Kind::array;
      if (take(']')) {
        return result;
      }
      do {
        (void)value(depth + 1);  // no array inside an event is needed
      } while (take(','));
      expect(']');
    } else if (text_[at_] == '"') {
      result.kind = Value::Kind::text;
      result.text = string();
    } else if (word("true") || word("false")) {
      result.kind = Value::Kind::boolean;
    } else if (word("null")) {
      result.kind = Value::Kind::null;
    } else {
      result.kind = Value::Kind::number;
      number(&result);
    }
    return result;
  }

 private:
  bool word(const char* w) {
    const std::string expected(w);
    if (text_.compare(at_, expected.size(), expected) == 0) {
      at_ += expected.size();
      return true;
    }
    if (text_.size() - at_ < expected.size() &&
        expected.compare(0, text_.size() - at_, text_, at_) == 0) {
      throw CutOff{};
    }
    return false;
  }

  static void check_keys(const Value& object) {
    if (object.members.size() < 2) {
      return;
    }
    std::vector<const std::string*> keys;
    keys.reserve(object.members.size());
    for (const auto& member : object.members) {
      keys.push_back(&member.first);
    }
    std::sort(keys.begin(), keys.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    for (std::size_t i = 1; i < keys.size(); ++i) {
      if (*keys[i] == *keys[i - 1]) {
        throw KeyTwice{};
      }
    }
  }

  // A string as it is written between its quotes, escapes not decoded: no
  // name the probe writes holds one, so a string that does is none of its
  // names. An escape must still be one of JSON's.
  std::string string() {
    expect('"');
    std::string result;
    for (;;) {
      if (at_ >= text_.size()) {
        throw CutOff{};
      }
      const std::size_t start = at_;
      const char c = text_[at_++];
      if (c == '"') {
        return result;
      }
      result += c;
      if (c == '\\') {
        escape(start, &result);
      }
      if (result.size() > static_cast<std::size_t>(kMaxFieldBytes)) {
        throw TooLong{at_, result.size()};
      }
    }
  }

  // The rest of the escape whose backslash stands at `start`.
  void escape(std::size_t start, std::string* result) {
    if (at_ >= text_.size()) {
      throw CutOff{};
    }
    const char code = text_[at_++];
    *result += code;
    if (code != 'u') {
      if (std::string("\"\\/bfnrt").find(code) == std::string::npos) {
        throw NotJson{start};
      }
      return;
    }
    for (int i = 0; i < 4; ++i) {
      if (at_ >= text_.size()) {
        throw CutOff{};
      }
      const char hex = text_[at_];
      if (std::string("0123456789abcdefABCDEF").find(hex) == std::string::npos) {
        throw NotJson{start};
      }
      *result += hex;
      ++at_;
    }
  }

  // A number as JSON writes it, kept as its text: the time stamps and the
  // readings are whole numbers, read exactly, never through a double.
  void number(Value* result) {
    const std::size_t start = at_;
    while (at_ < text_.size() &&
           std::string("+-0123456789.eE").find(text_[at_]) != std::string::npos) {
      ++at_;
    }
    if (at_ == text_.size()) {
      throw CutOff{};  // a number may go on in what was cut off
    }
    if (at_ - start > static_cast<std::size_t>(kMaxFieldBytes)) {
      throw TooLong{start, at_ - start};
    }
    result->text = text_.substr(start, at_ - start);
    if (!is_json_number(result->text)) {
      throw NotJson{start};
    }
  }

  static bool is_json_number(const std::string& text) {
    std::size_t at = text.compare(0, 1, "-") == 0 ? 1 : 0;
    const auto digits = [&text, &at]() {
      const std::size_t first = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
      }
      return at > first;
    };
    const std::size_t first = at;
    if (!digits() || (text[first] == '0' && at - first > 1)) {
      return false;  // JSON writes no leading zero
    }
    if (at < text.size() && text[at] == '.') {
      ++at;
      if (!digits()) {
        return false;
      }
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
      ++at;
      if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
      }
      if (!digits()) {
        return false;
      }
    }
    return at == text.size();
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// Line numbers of positions met in increasing order.
class Lines {
 public:
  explicit Lines(const std::string& text) : text_(text) {}

  int at(std::size_t position) {
    for (; counted_ < position && counted_ < text_.size(); ++counted_) {
      line_ += text_[counted_] == '\n' ? 1 : 0;
    }
    return line_;
  }

 private:
  const std::string& text_;
  std::size_t counted_ = 0;
  int line_ = 1;
};

// One sample being gathered from its events.
struct Gathered {
  std::int64_t time_ns = 0;
  bool has_temperature = false;
  std::int64_t temperature = 0;
  bool has_limit = false;
  std::int64_t limit = 0;
  int score = kNotRecorded;
  int status = kNotRecorded;
  std::int64_t seconds_left_ns = -1;
  int source = kNotRecorded;
  std::string platform_headroom;
  int platform_status = kNotRecorded;
  int line = 0;
};

class Samples {
 public:
  Samples(const std::string& name, Recording* recording) : name_(name), recording_(recording) {}

  // Takes in one event of the array, which starts at `line`.
  void take(const Value& event, int line) {
    const Place place{name_, line};
    if (event.kind != Value::Kind::object) {
      refuse(place, "an event that is not a JSON object");
    }
    const Value* phase = event.member("ph");
    const Value* name = event.member("name");
    if (phase == nullptr || phase->text != "C" || name == nullptr) {
      return;  // the process's name, and the like
    }
    const Value* args = event.member("args");
    const Value* ts = event.member("ts");
    const char* key = name->text == kScoreTrack         ? kScoreColumn
                      : name->text == kTemperatureTrack ? kTemperatureColumn
                      : name->text == kLimitTrack       ? kLimitColumn
                      : name->text == kPlatformTrack    ? kPlatformHeadroomColumn
                                                        : nullptr;
    if (key == nullptr) {
      return;  // a counter of another tool's
    }
    if (ts == nullptr || ts->kind != Value::Kind::number) {
      refuse(place, "a counter event without a number as its time stamp \"ts\"");
    }
    if (ts->text[0] == '-') {
      refuse(place, "a negative time stamp");
    }
    const std::int64_t time_ns = microseconds_to_ns(ts->text, place);
    const Value* reading = args == nullptr ? nullptr : args->member(key);
    const bool platform = name->text == kPlatformTrack;
    const Value* platform_status =
        platform && args != nullptr ? args->member(kPlatformStatusColumn) : nullptr;
    if (platform && reading == nullptr && platform_status == nullptr) {
      refuse(place, std::string("a \"") + kPlatformTrack + "\" event without its \"" +
                        kPlatformHeadroomColumn + "\" or its \"" + kPlatformStatusColumn + "\"");
    }
    if (!platform && reading == nullptr) {
      refuse(place,
             std::string("a \"") + echoed(name->text) + "\" event without its \"" + key + "\"");
    }
    if (!gathering_ || time_ns != current_.time_ns) {
      finish();
      gathering_ = true;
      current_ = Gathered{};
      current_.time_ns = time_ns;
      current_.line = line;
    }
    if (platform) {
      take_platform(reading, platform_status, place);
      return;
    }
    if (name->text == kScoreTrack) {
      // Read, though a replay ignores it: the library gives it again.
      current_.score = score_of(reading->kind == Value::Kind::number ? reading->text : "", place);
      const Value* status = args->member(kStatusColumn);
      if (status != nullptr) {
        current_.status =
            status_of_number(status->kind == Value::Kind::number ? status->text : "", place);
      }
      const Value* left = args->member(kSecondsLeftColumn);
      if (left != nullptr) {
        current_.seconds_left_ns =
            seconds_to_ns(left->kind == Value::Kind::number ? left->text : "", place);
      }
      const Value* source = args->member(kSourceColumn);
      if (source != nullptr) {
        current_.source =
            source_of_number(source->kind == Value::Kind::number ? source->text : "", place);
      }
      return;
    }
    std::int64_t value = 0;
    bool too_large = false;
    if (reading->kind != Value::Kind::number || !parse_integer(reading->text, &value, &too_large)) {
      refuse(place, std::string("the ") + key +
                        (too_large ? " does not fit in 64 bits: " + echoed(reading->text)
                                   : std::string(" is not an integer")));
    }
    const bool temperature = name->text == kTemperatureTrack;
    (temperature ? current_.has_temperature : current_.has_limit) = true;
    (temperature ? current_.temperature : current_.limit) = value;
  }

  void drop() { gathering_ = false; }

  // The platform's event's values, either of which may be absent.
  void take_platform(const Value* headroom, const Value* status, const Place& place) {
    if (headroom != nullptr) {
      // A string is no number, whatever it holds.
      current_.platform_headroom = platform_headroom_of(
          headroom->kind == Value::Kind::number ? headroom->text : "\"", place);
    }
    if (status != nullptr) {
      current_.platform_status =
          platform_status_of(status->kind == Value::Kind::number ? status->text : "", place);
    }
  }

  void finish() {
    if (!gathering_) {
      return;
    }
    gathering_ = false;
    RecordedSample sample;
    sample.time_ns = current_.time_ns;
    if (current_.has_temperature) {
      sample.sensor = reading(current_.temperature);
    }
    if (current_.has_limit) {
      sample.limit = reading(current_.limit);
    }
    sample.score = current_.score;
    sample.status = current_.status;
    sample.seconds_left_ns = current_.seconds_left_ns;
    sample.source = current_.source;
    sample.platform_headroom = std::move(current_.platform_headroom);
    sample.platform_status = current_.platform_status;
    add_sample(recording_, std::move(sample), {name_, current_.line});
  }

 private:
  const std::string& name_;
  Recording* recording_;
  bool gathering_ = false;
  Gathered current_;
};

}  // namespace

Recording parse_trace_recording(const std::string& text, const std::string& name) {
  Recording recording;
  Samples samples(name, &recording);
  Parser parser(text);
  Lines lines(text);
  // A fault within an event is refused at the line where the event starts,
  // one between events where it stands.
  int line = 1;
  bool in_event = false;
  try {
    if (!parser.take('[')) {
      refuse({name, 1}, "not a trace of kesp-probe's, which is a JSON array of events");
    }
    if (!parser.take(']')) {
      do {
        parser.skip_space();
        line = lines.at(parser.at());
        in_event = true;
        const Value event = parser.value();
        in_event = false;
        samples.take(event, line);
      } while (parser.take(','));
      parser.expect(']');
    }
    // The array is the whole text: after it, white space alone.
    parser.skip_space();
    if (parser.at() < text.size()) {
      throw NotJson{parser.at()};
    }
  } catch (const KeyTwice&) {
    refuse({name, line}, "an object with a key twice");
  } catch (const CutOff&) {
    // A trace cut off: the last sample may have lost events, and the ones
    // before it are all there is.
    samples.drop();
  } catch (const NotJson& error) {
    refuse({name, in_event ? line : lines.at(error.at)}, "not JSON");
  } catch (const TooLong& error) {
    check_field_size(error.size, {name, line});
  }
  samples.finish();
  // Room for what was read, not for what the growing array had reserved.
  recording.shrink_to_fit();
  if (recording.empty()) {
    refuse({name, 0}, "a trace without a whole sample of kesp-probe's");
  }
  return recording;
}

}  // namespace kesp_recording
