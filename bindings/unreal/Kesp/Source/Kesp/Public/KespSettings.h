// SPDX-License-Identifier: Apache-2.0
// kesp's project settings (its section of Project Settings, saved in
// DefaultGame.ini): what the game instance's Kesp Thermal Subsystem
// watches with, read when the game instance starts.
#pragma once

#include "CoreMinimal.h"
#include "Engine/DeveloperSettings.h"

#include "KespSettings.generated.h"

UCLASS(config = Game, defaultconfig, meta = (DisplayName = "kesp"))
class KESP_API UKespSettings : public UDeveloperSettings {
  GENERATED_BODY()

 public:
  // Seconds between two readings of the subsystem's watcher; 0: none.
  UPROPERTY(config, EditAnywhere, Category = "Watcher", meta = (ClampMin = "0"))
  float Period = 1.0f;

  // Seconds a higher score must hold before the watcher reports a rise.
  UPROPERTY(config, EditAnywhere, Category = "Watcher", meta = (ClampMin = "0"))
  float RiseDwell = 10.0f;

  // Whether it reads whichever source answers (Read Thermal Any Source)
  // rather than the driver alone.
  UPROPERTY(config, EditAnywhere, Category = "Watcher")
  bool AnySource = false;

  // Whether it reads while the game is paused: the device heats in a
  // pause menu too.
  UPROPERTY(config, EditAnywhere, Category = "Watcher")
  bool TickWhenPaused = true;

  // Whether each reading it makes is put on the app's system trace's
  // counters too (Trace Thermal Reading), for a trace that shows them
  // beside the frames. Off unless set.
  UPROPERTY(config, EditAnywhere, Category = "Watcher")
  bool TraceReadings = false;

  // Whether each change of the reported severity is raised on the engine's
  // own temperature delegate (FCoreDelegates::OnTemperatureChange), for
  // code that listens there already. Off unless set.
  UPROPERTY(config, EditAnywhere, Category = "Engine")
  bool RaiseTemperatureChange = false;
};
