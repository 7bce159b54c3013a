// SPDX-License-Identifier: Apache-2.0
// The recording reader's two parsers, in-process, on arbitrary text: each
// input is read as a recording or refused in one line of at most 200 bytes
// (the file's name and line included), and what is read keeps its promises:
// at least one sample, times from 0 on and never going backwards. Built
// twice, as kesp_fuzz_csv and kesp_fuzz_trace (KESP_FUZZ_TRACE).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reader_parts.h"
#include "recording_reader.h"

namespace {

void check(bool holds) {
  if (!holds) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = "fuzz.recording";
  try {
#ifdef KESP_FUZZ_TRACE
    const kesp_recording::Recording recording = kesp_recording::parse_trace_recording(text, name);
#else
    // As parse_recording calls it: on a text with something in it.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
      return 0;
    }
    const kesp_recording::Recording recording = kesp_recording::parse_csv_recording(text, name);
#endif
    check(!recording.empty());
    std::int64_t before = 0;
    for (const kesp_recording::RecordedSample& sample : recording) {
      check(sample.time_ns >= before);
      before = sample.time_ns;
    }
  } catch (const kesp_recording::RecordingError& error) {
    const std::string line = "kesp-simulate: " + std::string(error.what());
    check(line.size() <= 200 && line.find('\n') == std::string::npos &&
          line.find('\0') == std::string::npos);
  }
  return 0;
}
