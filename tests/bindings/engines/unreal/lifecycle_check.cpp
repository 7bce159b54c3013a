// SPDX-License-Identifier: Apache-2.0
// The plugin's objects living as the engine's do, built with the engine
// stand-in (its tickables, its paused frames, its garbage collection):
//   lifecycle_check construct   tickables registered after making a watcher
//                               and a governor, and after they are collected
//   lifecycle_check gc          the game instance's subsystem watcher and a
//                               watcher nothing holds, both bound, through a
//                               collection and three frames: what each heard
//   lifecycle_check pause       two watchers, one ticking when paused, through
//                               three paused frames and then one running
//   lifecycle_check severity    "status score severity" for every score and
//                               two statuses without a reading
//   lifecycle_check bridge ON   the subsystem's watcher fed scores from standard
//                               input ("status score" a line, 1 s apart, no
//                               dwell), with Raise Temperature Change ON (0 or
//                               1): the severities raised on the engine's
//                               delegate
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine/GameInstance.h"
#include "KespFrameRateGovernor.h"
#include "KespSettings.h"
#include "KespTemperatureSeverity.h"
#include "KespThermalSubsystem.h"
#include "KespWatcher.h"
#include "Tickable.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace {
class UListener : public UObject {
 public:
  void OnChange(EKespWatchEvent Event, int32 Score, const FKespReading& Reading) {
    Heard += (Heard.empty() ? "" : ", ") + std::to_string(static_cast<int>(Event)) + " " +
             std::to_string(static_cast<int>(Reading.Status)) + " " + std::to_string(Score);
  }
  std::string Heard;
};

void Frames(int Count, bool Paused) {
  for (int Frame = 0; Frame < Count; ++Frame) {
    FTickableGameObject::StandInTickAll(0.1f, Paused);
  }
}

UGameInstance* StartGame() {
  UGameInstance* Game = NewObject<UGameInstance>(GetTransientPackage());
  Game->AddToRoot();  // the engine holds its game instance
  Game->StandInAddSubsystem<UKespThermalSubsystem>();
  Game->Init();
  return Game;
}

int Construct() {
  const std::size_t Before = FTickableGameObject::StandInRegistered();
  UKespWatcher::CreateThermalWatcher(nullptr, 1.0f, 10.0f);
  UKespFrameRateGovernor::CreateFrameRateGovernor(nullptr);
  const std::size_t Made = FTickableGameObject::StandInRegistered();
  CollectGarbage(RF_NoFlags);
  std::printf("made %zu, collected %zu\n", Made - Before,
              FTickableGameObject::StandInRegistered() - Before);
  return 0;
}

int Collect() {
  GetMutableDefault<UKespSettings>()->Period = 0.1f;
  UGameInstance* Game = StartGame();
  UListener Subsystem;
  UListener Bare;
  Game->GetSubsystem<UKespThermalSubsystem>()->OnThermalChange.AddDynamic(&Subsystem,
                                                                          &UListener::OnChange);
  UKespWatcher::CreateThermalWatcher(Game, 0.1f, 10.0f)
      ->OnThermalChange.AddDynamic(&Bare, &UListener::OnChange);
  CollectGarbage(RF_NoFlags);
  Frames(3, false);
  Game->Shutdown();
  CollectGarbage(RF_NoFlags);
  std::printf("subsystem [%s], unheld [%s], %zu ticking after shutdown\n", Subsystem.Heard.c_str(),
              Bare.Heard.c_str(), FTickableGameObject::StandInRegistered());
  return 0;
}

int Pause() {
  UListener Paused;
  UListener Running;
  UKespWatcher* Stops = UKespWatcher::CreateThermalWatcher(nullptr, 0.1f, 10.0f);
  UKespWatcher* Goes = UKespWatcher::CreateThermalWatcher(nullptr, 0.1f, 10.0f);
  Goes->TickWhenPaused = true;
  Stops->OnThermalChange.AddDynamic(&Paused, &UListener::OnChange);
  Goes->OnThermalChange.AddDynamic(&Running, &UListener::OnChange);
  Frames(3, true);
  std::printf("paused: [%s] [%s]; ", Paused.Heard.c_str(), Running.Heard.c_str());
  Frames(1, false);
  std::printf("running: [%s] [%s]\n", Paused.Heard.c_str(), Running.Heard.c_str());
  return 0;
}

int Severity() {
  static const char* const Names[] = {"Unknown", "Good", "Bad", "Serious", "Critical"};
  for (int Score = -2; Score <= 9; ++Score) {
    std::printf("Reading %d %s\n", Score,
                Names[static_cast<int>(KespTemperatureSeverity(EKespStatus::Reading, Score))]);
  }
  for (const EKespStatus Status : {EKespStatus::Missing, EKespStatus::NotLoaded}) {
    std::printf("%d 7 %s\n", static_cast<int>(Status),
                Names[static_cast<int>(KespTemperatureSeverity(Status, 7))]);
  }
  return 0;
}

int Bridge(bool On) {
  UKespSettings* Settings = GetMutableDefault<UKespSettings>();
  Settings->Period = 0;
  Settings->RiseDwell = 0;
  Settings->RaiseTemperatureChange = On;
  std::string Raised;
  const FDelegateHandle Handle = FCoreDelegates::OnTemperatureChange.AddLambda(
      [&Raised](FCoreDelegates::ETemperatureSeverity Severity) {
        Raised += (Raised.empty() ? "" : " ") + std::to_string(static_cast<int>(Severity));
      });
  UGameInstance* Game = StartGame();
  UKespWatcher* Watcher = Game->GetSubsystem<UKespThermalSubsystem>()->GetWatcher();
  int Status = 0;
  int Score = 0;
  long long Time = 0;
  while (std::scanf("%d %d", &Status, &Score) == 2) {
    FKespReading Reading;
    Reading.Status = static_cast<EKespStatus>(Status);
    Reading.Score = Score;
    Reading.TimeNanoseconds = Time += 1000000000LL;
    Watcher->AddReading(Reading);
  }
  FCoreDelegates::OnTemperatureChange.Remove(Handle);
  std::printf("raised [%s]\n", Raised.c_str());
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string Mode = argc > 1 ? argv[1] : "";
  if (argc == 2 && (Mode == "--help" || Mode == "-h")) {
    std::printf("usage: %s construct | gc | pause | severity | bridge 0|1\n", argv[0]);
    return 0;
  }
  if (argc == 2 && Mode == "construct") {
    return Construct();
  }
  if (argc == 2 && Mode == "gc") {
    return Collect();
  }
  if (argc == 2 && Mode == "pause") {
    return Pause();
  }
  if (argc == 2 && Mode == "severity") {
    return Severity();
  }
  if (argc == 3 && Mode == "bridge") {
    return Bridge(std::strcmp(argv[2], "1") == 0);
  }
  std::fprintf(stderr, "usage: %s construct | gc | pause | severity | bridge 0|1\n", argv[0]);
  return 2;
}
