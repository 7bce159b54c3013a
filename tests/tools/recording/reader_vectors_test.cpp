// SPDX-License-Identifier: Apache-2.0
// The replay's reader of the recording formats on the conformance vectors
// that every reader passes (reader_vectors.txt, whose opening describes
// them): each case's rows, or the line of its refusal. With --dump, the
// same rows of each file a list names, for the differential test that sets
// the three readers side by side (differential_test.py).
// Usage: kesp_reader_vectors_test VECTORS | --dump LIST
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "recording_format.h"
#include "recording_reader.h"

namespace {

using kesp_recording::RecordedEntry;

struct Case {
  std::string name;
  std::string recording;
  std::vector<std::string> expected;
};

// A vector's text, its escapes decoded.
std::string unescaped(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\\' || at + 1 >= text.size()) {
      out += text[at];
      continue;
    }
    const char code = text[++at];
    if (code == 'x') {
      out += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
      at += 2;
    } else {
      out += code == 'n' ? '\n' : code == 'r' ? '\r' : code == 't' ? '\t' : code;
    }
  }
  return out;
}

std::vector<Case> read_cases(const std::string& path) {
  std::ifstream file(path);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("## ", 0) == 0) {
      cases.push_back({line.substr(3), {}, {}});
    } else if (cases.empty()) {
      continue;
    } else if (line.rfind("<* ", 0) == 0) {
      const std::size_t space = line.find(' ', 3);
      const long count = std::stol(line.substr(3, space - 3));
      const std::string text = unescaped(line.substr(space + 1));
      for (long i = 0; i < count; ++i) {
        cases.back().recording += text;
      }
    } else if (line.rfind("<<", 0) == 0) {
      cases.back().recording += unescaped(line.size() > 3 ? line.substr(3) : "");
    } else if (line == "<" || line.rfind("< ", 0) == 0) {
      cases.back().recording += unescaped(line.size() > 2 ? line.substr(2) : "") + "\n";
    } else if (line.rfind("> ", 0) == 0) {
      cases.back().expected.push_back(line.substr(2));
    }
  }
  return cases;
}

std::string escaped(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out += std::string("\\") + c;
    } else if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else if (byte <= 0x20 || byte >= 0x7f) {
      char hex[8];
      (void)std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string entry(const RecordedEntry& entry) {
  switch (entry.kind) {
    case RecordedEntry::Kind::reading:
      return std::to_string(entry.reading);
    case RecordedEntry::Kind::missing:
      return "-";
    case RecordedEntry::Kind::unopenable:
      return kesp_recording::kUnopenableField;
    case RecordedEntry::Kind::text:
      return escaped(entry.text);
  }
  return "?";
}

// The source and the platform's answer, " SOURCE HEADROOM STATUS", where
// the row holds any of them, else nothing.
std::string platform(const kesp_recording::RecordedSample& sample) {
  using kesp_recording::kNotRecorded;
  if (sample.source == kNotRecorded && sample.platform_headroom.empty() &&
      sample.platform_status == kNotRecorded) {
    return "";
  }
  return std::string(" ") +
         (sample.source == kNotRecorded
              ? "-"
              : kesp_recording::kSourceWords[static_cast<std::size_t>(sample.source)]) +
         " " + (sample.platform_headroom.empty() ? "-" : sample.platform_headroom) + " " +
         (sample.platform_status == kNotRecorded ? "-" : std::to_string(sample.platform_status));
}

// The rows `read` gives, or "refused LINE" for a recording it refuses under
// `name` ("NAME:LINE: why", or "NAME: why" for none).
template <typename Read>
std::vector<std::string> rows_of(const Read& read, const std::string& name, std::string* why) {
  std::vector<std::string> rows;
  try {
    for (const auto& sample : read()) {
      rows.push_back(
          std::to_string(sample.time_ns) + " " + entry(sample.sensor) + " " + entry(sample.limit) +
          " " +
          (sample.score == kesp_recording::kNotRecorded ? "-" : std::to_string(sample.score)) +
          " " +
          (sample.status == kesp_recording::kNotRecorded
               ? "-"
               : kesp_recording::kStatusWords[static_cast<std::size_t>(sample.status)]) +
          " " + (sample.seconds_left_ns < 0 ? "-" : std::to_string(sample.seconds_left_ns)) +
          platform(sample));
    }
  } catch (const kesp_recording::RecordingError& error) {
    const std::string line = error.what();
    const std::size_t colon = name.size();
    const std::size_t next = line.find(':', colon + 1);
    const std::string number =
        line.compare(colon + 1, 1, " ") == 0 ? "0" : line.substr(colon + 1, next - colon - 1);
    *why = line;
    return {"refused " + number};
  }
  return rows;
}

// Each file LIST names (one path a line): "## PATH", then its rows.
int dump(const std::string& list) {
  std::ifstream paths(list);
  std::string path;
  while (std::getline(paths, path)) {
    std::string why;
    std::cout << "## " << path << "\n";
    try {
      for (const std::string& row :
           rows_of([&path] { return kesp_recording::read_recording(path); }, path, &why)) {
        std::cout << row << "\n";
      }
    } catch (const std::exception& error) {
      std::cout << "failed " << error.what() << "\n";  // a fault of the reader's own
    }
  }
  return 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += (out.empty() ? "" : " | ") + line;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << "usage: kesp_reader_vectors_test VECTORS | --dump LIST\n"
                 "Reads each case of VECTORS with the replay's reader of recordings and\n"
                 "prints the cases whose rows or refusal differ, then \"N cases, M differ\".\n"
                 "With --dump, reads each file LIST names and prints \"## PATH\" and its rows.\n";
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--dump") {
    return dump(argv[2]);
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: kesp_reader_vectors_test VECTORS | --dump LIST\n";
    return 2;
  }
  const std::vector<Case> cases = read_cases(argv[1]);
  int differ = 0;
  for (const Case& vector : cases) {
    std::string why;
    const std::vector<std::string> rows =
        rows_of([&vector] { return kesp_recording::parse_recording(vector.recording, "vector"); },
                "vector", &why);
    if (rows != vector.expected) {
      ++differ;
      std::cout << "differs: " << vector.name << "\n  expected: " << joined(vector.expected)
                << "\n  read:     " << joined(rows) << (why.empty() ? "" : "\n  (" + why + ")")
                << "\n";
    }
  }
  std::cout << cases.size() << " cases, " << differ << " differ\n";
  return cases.empty() || differ != 0 ? 1 : 0;
}
