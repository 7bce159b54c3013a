// SPDX-License-Identifier: Apache-2.0
// kesp's readings beside the frames: on the app's own system trace (API 29
// and later on Android, while a system trace records the app), each a
// counter track of the process, and on the engine's CSV profiler, as the
// custom stats of the category Kesp, on every platform.
#pragma once

#include "CoreMinimal.h"
#include "KespBlueprintLibrary.h"
#include "Kismet/BlueprintFunctionLibrary.h"

#include "KespTrace.generated.h"

// What tracing a reading did on the system trace: the library's values
// (kesp_read.h), and NotLoaded where the library is not. A value of a
// later library than this plugin reads as Off: nothing it can name.
UENUM(BlueprintType)
enum class EKespTraceStatus : uint8 {
  Written = 0 UMETA(ToolTip = "The reading's counters were written"),
  Off = 1 UMETA(ToolTip = "No system trace records the app: nothing written"),
  Unsupported = 2 UMETA(ToolTip = "No trace counters on this device (below API 29)"),
  Invalid = 3,
  NotLoaded = 4 UMETA(ToolTip = "Not Android, or the library could not be loaded"),
};

UCLASS()
class KESP_API UKespTraceLibrary : public UBlueprintFunctionLibrary {
  GENERATED_BODY()

 public:
  // Puts the reading, and with a trend (None for none) its seconds left,
  // on the system trace's counters, and on the CSV profiler's stats Score,
  // Status, Source, Temperature, Headroom and SecondsLeft (milliseconds, -1
  // for none). One state of the plugin's, made at the first call (which
  // loads libandroid.so), serves every caller and thread; while no system
  // trace records the app a call costs a memory read there.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  static EKespTraceStatus TraceThermalReading(const FKespReading& Reading, UKespTrend* Trend);
};
