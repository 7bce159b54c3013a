// SPDX-License-Identifier: Apache-2.0
// Writes the watcher's test vectors: the traces of watch_traces.h fed
// through libkesp_read.so's C interface, each call's inputs and what it
// returned, for ports of the watcher to check themselves against.
// Usage: kesp_watch_vectors OUT.csv
#include <kesp_read.h>

#include <cstring>
#include <fstream>
#include <iostream>

#include "watch_traces.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "usage: " << argv[0]
              << " OUT.csv\nWrites the watcher's test vectors to OUT.csv.\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: " << argv[0] << " OUT.csv\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "# kesp watcher test vectors, written by kesp_watch_vectors. One line per\n"
         "# kesp_watch_add() call with a reading of the given status, score and time_ns;\n"
         "# a new trace name follows a fresh kesp_watch_init() with that rise_dwell_ns.\n"
         "# event is the value returned; reported_status and reported_score the watcher's\n"
         "# status and score fields after the call. A port matches when all three are equal\n"
         "# on every line.\n"
         "trace,rise_dwell_ns,time_ns,status,score,event,reported_status,reported_score\n";
  for (const kesp::testing::WatchTrace& trace : kesp::testing::watch_traces()) {
    kesp_watch watch;
    kesp_watch_init(&watch, sizeof watch, trace.dwell_ns);
    for (const kesp::testing::WatchSample& sample : trace.samples) {
      const kesp_reading reading = kesp::testing::reading_of(sample);
      const std::int32_t event = kesp_watch_add(&watch, &reading);
      out << trace.name << ',' << trace.dwell_ns << ',' << sample.time_ns << ',' << sample.status
          << ',' << sample.score << ',' << event << ',' << watch.status << ',' << watch.score
          << '\n';
    }
  }
  out.close();
  if (!out) {
    std::cerr << argv[1] << ": could not be written\n";
    return 1;
  }
  return 0;
}
