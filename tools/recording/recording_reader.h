// SPDX-License-Identifier: Apache-2.0
// Its C# port: bindings/unity/Runtime/KespRecording.cs (the Unity Editor's reader),
// held to tests/tools/recording/reader_vectors.txt; a change here is made there too.
// The reader of kesp-probe's two recording formats, its CSV (with --raw, or
// a file written by hand in the same columns) and its JSON trace, also one
// cut off: docs/recording-format.md. What it gives is what each entry held
// at each sample, as the recording says it; what a replay makes of that is
// the replay's.
#ifndef KESP_RECORDING_RECORDING_READER_H
#define KESP_RECORDING_RECORDING_READER_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kesp_recording {

// What one entry held at a sample.
struct RecordedEntry {
  enum class Kind {
    reading,     // a number, as the driver writes it
    missing,     // not there, or not readable (an empty field; no event)
    unopenable,  // there, but refusing to be opened (the CSV's kUnopenableField)
    text,        // the text of a double-quoted CSV field, as it stands
  };
  Kind kind = Kind::missing;
  std::int64_t reading = 0;
  std::string text;
};

// A sample's score or status where the recording holds none.
inline constexpr int kNotRecorded = -128;

// The entries from one moment on, until the next sample, and the score and
// status the recording gives them (which a replay ignores: the library gives
// them again).
struct RecordedSample {
  std::int64_t time_ns = 0;  // since the recording's start
  RecordedEntry sensor;
  RecordedEntry limit;
  int score = kNotRecorded;           // -2 to 9
  int status = kNotRecorded;          // kesp_read()'s status, an index of kStatusWords
  std::int64_t seconds_left_ns = -1;  // the recorded trend's; below 0: none
  int source = kNotRecorded;          // kesp_sources_read()'s source, an index of kSourceWords
  // The platform's headroom as the recording writes it, a decimal number of
  // zero or more (kept as text, so that a replay gives the platform what
  // was recorded, digit for digit); empty: none.
  std::string platform_headroom;
  int platform_status = kNotRecorded;  // -1 to 6
};

// Samples in time order, at least one.
using Recording = std::vector<RecordedSample>;

// A file that is no recording; what() is one line, "FILE:LINE: why".
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A warning where the recording's readings look like degrees rather than
// millidegrees (kDegreesBelow), one line naming `name`; "" otherwise.
std::string degrees_warning(const Recording& recording, const std::string& name);

// Reads the file at `path`. Throws RecordingError.
Recording read_recording(const std::string& path);

// Reads `text`, named `name` in the errors. Throws RecordingError.
Recording parse_recording(const std::string& text, const std::string& name);

}  // namespace kesp_recording

#endif  // KESP_RECORDING_RECORDING_READER_H
