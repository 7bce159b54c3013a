// SPDX-License-Identifier: Apache-2.0
// The plugin's watcher, built with the engine stand-in:
//   watcher_check vectors FILE     the C watcher's test vectors, each trace's dwell
//                                  given in seconds as a Blueprint gives it, fed with
//                                  AddReading: "N lines, M reports, K differ, T skipped"
//                                  (a trace whose dwell no float of whole
//                                  microseconds holds is skipped)
//   watcher_check feed             readings from standard input, one a line, "status
//                                  score time_ns", fed with AddReading: one line each,
//                                  "event status score" after it
//   watcher_check tick PERIOD DWELL
//                                  a watcher created without an outer, bound to a
//                                  listener and its frames ticked every millisecond with the time
//                                  since the last tick, until standard input ends: one
//                                  line a report heard, "event status score"
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KespWatcher.h"

namespace {
class UListener : public UObject {
 public:
  void OnChange(EKespWatchEvent Event, int32 Score, const FKespReading& Reading) {
    Heard.push_back(std::to_string(static_cast<int>(Event)) + " " +
                    std::to_string(static_cast<int>(Reading.Status)) + " " + std::to_string(Score));
  }
  std::vector<std::string> Heard;
};

// Whether standard input has ended, waiting at most a millisecond.
bool Ended() {
  pollfd In{STDIN_FILENO, POLLIN, 0};
  if (poll(&In, 1, 1) <= 0) {
    return false;
  }
  char Buffer[256];
  return read(STDIN_FILENO, Buffer, sizeof(Buffer)) <= 0;
}

int Tick(float Period, float Dwell) {
  UKespWatcher* Watcher = UKespWatcher::CreateThermalWatcher(nullptr, Period, Dwell);
  UListener Listener;
  Watcher->OnThermalChange.AddDynamic(&Listener, &UListener::OnChange);
  auto Last = std::chrono::steady_clock::now();
  do {
    const auto Now = std::chrono::steady_clock::now();
    FTickableGameObject::StandInTickAll(std::chrono::duration<float>(Now - Last).count(), false);
    Last = Now;
  } while (!Ended());
  for (const std::string& Line : Listener.Heard) {
    std::printf("%s\n", Line.c_str());
  }
  return 0;
}

// The reported status as this plugin has it: one it does not know is
// Unreadable (kesp_read.h's rule), -1 before any report NotLoaded.
int Known(int Status) {
  return Status == -1 ? static_cast<int>(EKespStatus::NotLoaded)
         : Status >= 0 && Status <= static_cast<int>(EKespStatus::NotLoaded)
             ? Status
             : static_cast<int>(EKespStatus::Unreadable);
}

int Vectors(const char* Path) {
  std::ifstream In(Path);
  std::string Line;
  std::string Trace;
  UKespWatcher* Watcher = nullptr;
  bool Header = true;
  bool Skipping = false;
  int Lines = 0, Reports = 0, Differ = 0, Skipped = 0;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') {
      continue;
    }
    if (Header) {
      Header = false;
      continue;
    }
    std::vector<std::string> F;
    std::stringstream Fields(Line);
    for (std::string Field; std::getline(Fields, Field, ',');) {
      F.push_back(Field);
    }
    if (F[0] != Trace) {
      Trace = F[0];
      const long long Dwell = std::atoll(F[1].c_str());
      const float Seconds = static_cast<float>(static_cast<double>(Dwell) / 1e9);
      Skipping = std::llround(static_cast<double>(Seconds) * 1e6) * 1000 != Dwell;
      Watcher = UKespWatcher::CreateThermalWatcher(nullptr, 0, Seconds);
    }
    if (Skipping) {
      ++Skipped;
      continue;
    }
    FKespReading Reading;
    Reading.Status = static_cast<EKespStatus>(std::atoi(F[3].c_str()));
    Reading.Score = std::atoi(F[4].c_str());
    Reading.TimeNanoseconds = std::atoll(F[2].c_str());
    const int Code = std::atoi(F[5].c_str());
    const EKespWatchEvent Want =
        Code < 0 ? EKespWatchEvent::Invalid : static_cast<EKespWatchEvent>(Code);
    const EKespWatchEvent Got = Watcher->AddReading(Reading);
    ++Lines;
    Reports += Code > 0 ? 1 : 0;
    if (Got != Want || static_cast<int>(Watcher->GetStatus()) != Known(std::atoi(F[6].c_str())) ||
        Watcher->GetScore() != std::atoi(F[7].c_str())) {
      if (++Differ <= 5) {
        std::printf("%s: %d %d %d\n", Line.c_str(), static_cast<int>(Got),
                    static_cast<int>(Watcher->GetStatus()), Watcher->GetScore());
      }
    }
  }
  std::printf("%d lines, %d reports, %d differ, %d skipped\n", Lines, Reports, Differ, Skipped);
  return 0;
}
int Feed() {
  UKespWatcher* Watcher = UKespWatcher::CreateThermalWatcher(nullptr, 0, 0);
  int Status = 0;
  int Score = 0;
  long long Time = 0;
  while (std::scanf("%d %d %lld", &Status, &Score, &Time) == 3) {
    FKespReading Reading;
    Reading.Status = static_cast<EKespStatus>(Status);
    Reading.Score = Score;
    Reading.TimeNanoseconds = Time;
    const EKespWatchEvent Event = Watcher->AddReading(Reading);
    std::printf("%d %d %d\n", static_cast<int>(Event), static_cast<int>(Watcher->GetStatus()),
                Watcher->GetScore());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "vectors") == 0) {
    return Vectors(argv[2]);
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s vectors FILE | feed | tick PERIOD DWELL\n", argv[0]);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "feed") == 0) {
    return Feed();
  }
  if (argc == 4 && std::strcmp(argv[1], "tick") == 0) {
    return Tick(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr));
  }
  std::fprintf(stderr, "usage: %s vectors FILE | feed | tick PERIOD DWELL\n", argv[0]);
  return 2;
}
