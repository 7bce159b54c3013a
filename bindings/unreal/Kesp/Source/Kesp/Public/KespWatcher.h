// SPDX-License-Identifier: Apache-2.0
// A thermal watcher: says when what a game should be told has changed, on
// the rules of the library's watcher (kesp_read.h), the same in every
// binding: the first reading; a change of status at once, with the
// reading's score for a Reading and 0 for any other; a drop of the score at
// once; a rise only once it has held for the rise dwell, the score reported
// being the highest that every reading of the last dwell reached. Timed by
// the readings' own time stamps.
//
// Create one (Create Thermal Watcher), keep it in a UPROPERTY, and bind On
// Thermal Change: while the game ticks (and, with Tick When Paused, while it
// is paused) it reads the driver (or, with Any Source, whichever source
// answers: Read Thermal Any Source) every Period seconds and broadcasts each
// report. Or feed it readings yourself with Add Reading. The game
// instance's Kesp Thermal Subsystem holds one that nothing else need keep.
#pragma once

#include "CoreMinimal.h"
#include "KespBlueprintLibrary.h"
#include "KespTrace.h"
#include "Tickable.h"
#include "UObject/Object.h"

#include "KespWatcher.generated.h"

// What a watcher says after a reading. First to Rise are the library's
// values (kesp_read.h); a report of a later library that this plugin does
// not know reads as Status, and Invalid stands for every call that took
// nothing, as kesp_read.h has every binding read them.
UENUM(BlueprintType)
enum class EKespWatchEvent : uint8 {
  None = 0 UMETA(ToolTip = "Nothing to report"),
  First = 1 UMETA(ToolTip = "The first reading"),
  Status = 2 UMETA(ToolTip = "The status differs from the last reported"),
  Drop = 3 UMETA(ToolTip = "A reading scored below the reported score"),
  Rise = 4 UMETA(ToolTip = "A higher score has held for the rise dwell"),
  Invalid =
      5 UMETA(ToolTip = "Not taken: timed before the previous reading, or a score out of range"),
};

DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(FKespThermalChanged, EKespWatchEvent, Event, int32,
                                               Score, const FKespReading&, Reading);

UCLASS(BlueprintType)
class KESP_API UKespWatcher : public UObject, public FTickableGameObject {
  GENERATED_BODY()

 public:
  UKespWatcher();

  // A watcher owned by Outer (self, unconnected in a Blueprint; from C++ a
  // null Outer is the transient package's) that reads every Period seconds
  // while the game ticks, with a rise dwell of RiseDwell seconds (a
  // negative one is 0), on Read Thermal Any Source's readings with
  // AnySource, else on Read Thermal's.
  UFUNCTION(BlueprintCallable, Category = "Kesp", meta = (DefaultToSelf = "Outer"))
  static UKespWatcher* CreateThermalWatcher(UObject* Outer, float Period = 1.0f,
                                            float RiseDwell = 10.0f, bool AnySource = false);

  // Broadcast with each report: the event, the score to act on (0 unless
  // the reading's status is Reading) and the reading that made the change.
  UPROPERTY(BlueprintAssignable, Category = "Kesp")
  FKespThermalChanged OnThermalChange;

  // Seconds between two readings while the game ticks, the first at the
  // first tick; 0 or less: none.
  UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kesp")
  float Period = 1.0f;

  // Whether the ticks read whichever source answers (Read Thermal Any
  // Source) rather than the driver alone (Read Thermal).
  UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kesp")
  bool AnySource = false;

  // Whether it reads while the game is paused too.
  UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kesp")
  bool TickWhenPaused = false;

  // Whether each reading a tick makes is put on the app's system trace's
  // counters too (Trace Thermal Reading, without a trend), before it is
  // taken.
  UPROPERTY(EditAnywhere, BlueprintReadWrite, Category = "Kesp")
  bool TraceReadings = false;

  // Takes a reading, in the order of the readings' times, and returns what
  // changed, broadcasting a report.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  EKespWatchEvent AddReading(const FKespReading& Reading);

  // Forgets every reading, as a new watcher with this rise dwell.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  void Reset(float RiseDwell = 10.0f);

  // The status last reported; NotLoaded before the first report.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  EKespStatus GetStatus() const { return Status; }

  // The score last reported: -2 to 9 for a Reading, else 0.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  int32 GetScore() const { return Score; }

  // What tracing the last reading a tick made did: Off until one is traced,
  // and while Trace Readings is off.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  EKespTraceStatus GetTraceStatus() const { return TraceStatus; }

  // Ticked once made (never the class default object) until destroyed.
  void PostInitProperties() override;
  void BeginDestroy() override;

  // FTickableGameObject: reads every Period seconds.
  void Tick(float DeltaTime) override;
  bool IsTickable() const override;
  bool IsTickableWhenPaused() const override { return TickWhenPaused; }
  TStatId GetStatId() const override;

 private:
  EKespStatus Status = EKespStatus::NotLoaded;
  EKespTraceStatus TraceStatus = EKespTraceStatus::Off;
  int32 Score = 0;
  bool Reported = false;
  bool Loaded = false;
  bool Ticked = false;
  float SinceReading = 0;
  // The library's struct kesp_watch (KESP_WATCH_SIZE_V1 bytes), the
  // watcher's own: the library keeps nothing.
  uint64 State[32] = {};
};
