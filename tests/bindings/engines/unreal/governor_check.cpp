// SPDX-License-Identifier: Apache-2.0
// The plugin's sample governor, built with the engine stand-in:
//   governor_check feed   readings from standard input, one a line, "time_ns
//                         status temperature limit score"; prints the rate
//                         changes, "60; 45 at 150200ms; ..."
//   governor_check tick   ticks the frames of a governor created without an
//                         outer, bound to a listener, 0.1 s twice and then 0.2 s:
//                         what was broadcast, then the target rate
#include <cstdio>
#include <cstring>
#include <string>

#include "KespFrameRateGovernor.h"

namespace {
class UListener : public UObject {
 public:
  void OnFrameRate(int32 Rate) { Heard += (Heard.empty() ? "" : " ") + std::to_string(Rate); }
  std::string Heard;
};
}  // namespace

int main(int argc, char** argv) {
  UKespFrameRateGovernor* Governor = UKespFrameRateGovernor::CreateFrameRateGovernor(nullptr);
  if (argc > 1 && std::strcmp(argv[1], "tick") == 0) {
    UListener Listener;
    Governor->OnFrameRateChanged.AddDynamic(&Listener, &UListener::OnFrameRate);
    for (const float Step : {0.1f, 0.1f, 0.2f}) {
      FTickableGameObject::StandInTickAll(Step, false);
    }
    std::printf("heard [%s], %d\n", Listener.Heard.c_str(), Governor->GetTargetFrameRate());
    return 0;
  }
  std::string Changes = std::to_string(Governor->GetTargetFrameRate());
  long long Time = 0;
  int Status = 0;
  int Temperature = 0;
  int Limit = 0;
  int Score = 0;
  while (std::scanf("%lld %d %d %d %d", &Time, &Status, &Temperature, &Limit, &Score) == 5) {
    FKespReading Reading;
    Reading.Status = static_cast<EKespStatus>(Status);
    Reading.Temperature = Temperature;
    Reading.Limit = Limit;
    Reading.Headroom = Status == 0 ? Limit - Temperature : 0;
    Reading.Score = Score;
    Reading.TimeNanoseconds = Time;
    const int32 Before = Governor->GetTargetFrameRate();
    const int32 Now = Governor->Update(Reading);
    if (Now != Before) {
      Changes += "; " + std::to_string(Now) + " at " + std::to_string(Time / 1000000) + "ms";
    }
  }
  std::printf("%s\n", Changes.c_str());
  return 0;
}
