// SPDX-License-Identifier: Apache-2.0
// A sample governor: a target frame rate from the thermal headroom, on the
// samples' one policy (governor_policy.h, the one the docs' governors
// state). It steps down at once when the score falls to the lowest band or
// the trend puts the limit near, and up one step at a time, each only a
// while after the last change ("drop at once, rise slowly"), so that the
// game does not swing between two rates. Its waits and its trend run on the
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

  // Whether it reads while the game is paused too.
  UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kesp")
  bool TickWhenPaused = false;

  // Takes a reading and returns the frame rate to aim at, broadcasting a
  // change. A reading without a reading keeps the rate as it is.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  int32 Update(const FKespReading& Reading);

  UFUNCTION(BlueprintPure, Category = "Kesp")
  int32 GetTargetFrameRate() const;

  UKespFrameRateGovernor();

  // Ticked once made (never the class default object) until destroyed.
  void PostInitProperties() override;
  void BeginDestroy() override;

  // FTickableGameObject: reads every Interval seconds.
  void Tick(float DeltaTime) override;
  bool IsTickable() const override;
  bool IsTickableWhenPaused() const override { return TickWhenPaused; }
  TStatId GetStatId() const override;

 private:
  UPROPERTY()
  TObjectPtr<UKespTrend> Trend;

  // The policy's level, 0 the lowest rate (the highest to start with), and
  // when it last changed.
  int32 Level = 0;
  int64 ChangedAt = 0;
  float SinceReading = 0;
};
