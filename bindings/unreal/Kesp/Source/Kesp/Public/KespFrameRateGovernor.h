// SPDX-License-Identifier: Apache-2.0
// A sample governor: a target frame rate from the thermal headroom. It
// steps down at once when the score drops or the trend has put the limit
// close for a few seconds running, and up one step only after the lower
// rate has held for a while ("drop at once, rise slowly"), so that the game
// does not swing between two rates. Its waits and its trend run on the
// readings' own time stamps.
//
// Create one (Create Frame Rate Governor), keep it, and bind On Frame Rate
// Changed, say to set t.MaxFPS: it reads the driver every Interval seconds
// as the game ticks. Or feed it readings yourself with Update.
#pragma once

#include "CoreMinimal.h"
#include "KespBlueprintLibrary.h"
#include "Tickable.h"
#include "UObject/Object.h"

#include "KespFrameRateGovernor.generated.h"

DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(FKespFrameRateChanged, int32, FrameRate);

UCLASS(BlueprintType)
class KESP_API UKespFrameRateGovernor : public UObject, public FTickableGameObject {
  GENERATED_BODY()

 public:
  // A governor owned by Outer (self, unconnected in a Blueprint; from C++
  // a null Outer is the transient package's), at the highest rate.
  UFUNCTION(BlueprintCallable, Category = "Kesp", meta = (DefaultToSelf = "Outer"))
  static UKespFrameRateGovernor* CreateFrameRateGovernor(UObject* Outer);

  // Broadcast with the new rate each time the target frame rate changes.
  UPROPERTY(BlueprintAssignable, Category = "Kesp")
  FKespFrameRateChanged OnFrameRateChanged;

  // Seconds between two readings while the game ticks; 0 or less: none.
  UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kesp")
  float Interval = 0.25f;

  // Takes a reading and returns the frame rate to aim at, broadcasting a
  // change. A reading without a reading keeps the rate as it is.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  int32 Update(const FKespReading& Reading);

  UFUNCTION(BlueprintPure, Category = "Kesp")
  int32 GetTargetFrameRate() const;

  // FTickableGameObject: reads every Interval seconds.
  void Tick(float DeltaTime) override;
  bool IsTickable() const override;
  TStatId GetStatId() const override;

 private:
  int32 Wanted(int32 Score, float SecondsLeft, int64 Now);

  UPROPERTY()
  UKespTrend* Trend = nullptr;

  int32 Level = 0;
  int64 CalmSince = -1;
  int32 CloseLevel = 0;
  int64 CloseSince = -1;
  float SinceReading = 0;
};
