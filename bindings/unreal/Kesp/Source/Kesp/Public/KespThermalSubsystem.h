// SPDX-License-Identifier: Apache-2.0
// The game instance's thermal watcher: made when the game instance starts,
// with the project settings' period and dwell (UKespSettings), and kept as
// long as the game instance is, so that nothing of the game's need hold
// it. Bind its On Thermal Change (Get Kesp Thermal Subsystem in a
// Blueprint) for every report; with Raise Temperature Change set, each
// change of severity is raised on FCoreDelegates::OnTemperatureChange too.
#pragma once

#include "CoreMinimal.h"
#include "KespWatcher.h"
#include "Misc/CoreDelegates.h"
#include "Subsystems/GameInstanceSubsystem.h"

#include "KespThermalSubsystem.generated.h"

UCLASS()
class KESP_API UKespThermalSubsystem : public UGameInstanceSubsystem {
  GENERATED_BODY()

 public:
  void Initialize(FSubsystemCollectionBase& Collection) override;
  void Deinitialize() override;

  // Broadcast with each report of the watcher, as its own On Thermal Change.
  UPROPERTY(BlueprintAssignable, Category = "Kesp")
  FKespThermalChanged OnThermalChange;

  // The watcher, for its status and score; null once the game instance ends.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  UKespWatcher* GetWatcher() const { return Watcher; }

 private:
  UFUNCTION()
  void Report(EKespWatchEvent Event, int32 Score, const FKespReading& Reading);

  UPROPERTY()
  TObjectPtr<UKespWatcher> Watcher;

  bool RaiseTemperatureChange = false;
  // The severity last raised; nothing is raised while it stays Unknown.
  FCoreDelegates::ETemperatureSeverity Raised = FCoreDelegates::ETemperatureSeverity::Unknown;
};
