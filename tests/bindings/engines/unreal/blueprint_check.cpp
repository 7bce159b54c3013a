// SPDX-License-Identifier: Apache-2.0
// The plugin's Blueprint functions called as a game's C++ calls them, built
// with the engine stand-in: "score status entry error temperature limit
// headroom reading-score", the trend's status, rate and seconds left after
// three readings (a trend created without an outer, as an unconnected
// Blueprint pin would leave it), IsKespAvailable, and TryGetThermalScore's
// result and score.
#include <cstdio>

#include "KespBlueprintLibrary.h"

int main() {
  const int32 Score = UKespBlueprintLibrary::GetThermalScore();
  const FKespReading Reading = UKespBlueprintLibrary::ReadThermal();
  UKespTrend* Trend = UKespBlueprintLibrary::CreateThermalTrend(nullptr);
  for (int i = 0; i < 3; ++i) {
    Trend->AddReading(UKespBlueprintLibrary::ReadThermal());
  }
  int32 Known = -100;
  const bool HasScore = UKespBlueprintLibrary::TryGetThermalScore(Known);
  std::printf("%d %d %d %d %d %d %d %d %d %g %g %d %d %d\n", Score,
              static_cast<int>(Reading.Status), static_cast<int>(Reading.Entry), Reading.Error,
              Reading.Temperature, Reading.Limit, Reading.Headroom, Reading.Score,
              static_cast<int>(Trend->GetStatus()), static_cast<double>(Trend->GetRate()),
              static_cast<double>(Trend->GetSecondsLeft()),
              UKespBlueprintLibrary::IsKespAvailable() ? 1 : 0, HasScore ? 1 : 0, Known);
  delete Trend;
  return 0;
}
