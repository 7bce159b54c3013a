// SPDX-License-Identifier: Apache-2.0
// kesp for Blueprints and C++: the CPU's thermal headroom on Android, read
// fresh from the SoC's thermal driver on every call, from any thread; and
// with Read Thermal Any Source, the platform's thermal API where the driver
// is absent.
// On every other platform the functions answer "not available": a score of
// 0, a reading whose status is NotLoaded, a trend that stays so.
#pragma once

#include <cmath>

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Object.h"

#include "KespBlueprintLibrary.generated.h"

// Why there is, or is not, a reading: the library's statuses (kesp_read.h),
// and NotLoaded where the library is not. A status of a later library
// than this plugin reads as Unreadable, as kesp_read.h says.
UENUM(BlueprintType)
enum class EKespStatus : uint8 {
  Reading = 0,
  Missing = 1,
  Refused = 2,
  Unopenable = 3,
  Unreadable = 4,
  NoNumber = 5,
  OutOfRange = 6,
  Negative = 7,
  Invalid = 8,
  NotLoaded = 9 UMETA(ToolTip = "Not Android, or the library could not be loaded"),
  NotReady = 10 UMETA(ToolTip = "The platform's thermal service is not ready yet: ask again later"),
};

// Which entry a status concerns.
UENUM(BlueprintType)
enum class EKespEntry : uint8 {
  None = 0,
  Sensor = 1,
  Limit = 2,
  Platform = 3 UMETA(ToolTip = "The platform's thermal API"),
  Zone = 4 UMETA(ToolTip = "The thermal zone opted in to"),
};

// Which source gave a reading: the library's (kesp_read.h); one of a later
// library than this plugin reads as None.
UENUM(BlueprintType)
enum class EKespSource : uint8 {
  None = 0 UMETA(ToolTip = "No source gave a reading"),
  Driver = 1 UMETA(ToolTip = "The SoC driver's entries: the CPU against its limit"),
  PlatformHeadroom =
      2 UMETA(ToolTip = "The platform's headroom (API 31+): the skin's headroom to SEVERE"),
  PlatformStatus = 3 UMETA(ToolTip = "The platform's status alone (API 30), a fixed headroom"),
  Zone = 4 UMETA(ToolTip = "A thermal zone"),
};

// One reading: of both of the driver's entries (Read Thermal), or of
// whichever source answers (Read Thermal Any Source).
USTRUCT(BlueprintType)
struct KESP_API FKespReading {
  GENERATED_BODY()

  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  EKespStatus Status = EKespStatus::NotLoaded;

  // The first entry (the sensor first) whose own status is not a reading.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  EKespEntry Entry = EKespEntry::None;

  // The errno of a failed open or read, else 0.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int32 Error = 0;

  // In the driver's unit, millidegrees Celsius on the devices kesp targets.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int32 Temperature = 0;

  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int32 Limit = 0;

  // Limit minus temperature for a reading, else 0.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int32 Headroom = 0;

  // -2 (well above the limit) to 9 (far below it) for a reading, else 0.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int32 Score = 0;

  // When the temperature was taken: CLOCK_MONOTONIC, nanoseconds.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int64 TimeNanoseconds = 0;

  // Which source gave it. For a platform source Temperature and Limit are
  // on the platform's scale (the limit 30000 at its SEVERE threshold), and
  // the score is the skin's headroom to SEVERE, not the CPU's.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  EKespSource Source = EKespSource::None;

  // The platform's thermal status as last asked (-1 to 6), else -2.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  int32 PlatformStatus = -2;

  // The platform's raw headroom as last asked (1.0 at SEVERE), else NaN.
  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  float PlatformHeadroom = NAN;
};

// What a trend can say after a sample: the library's (kesp_read.h), and
// NotLoaded where the library is not. A status of a later library than
// this plugin reads, as kesp_read.h says every binding reads one, as Noisy.
UENUM(BlueprintType)
enum class EKespTrendStatus : uint8 {
  Rising = 0,
  Flat = 1,
  Falling = 2,
  Noisy = 3,
  TooFew = 4,
  NoReading = 5,
  Invalid = 6,
  NotLoaded = 7,
  Levelling = 8,  // rising, but levelling off below the limit: no seconds left
};

// Where the temperature is going: feed it every reading (from about 1 Hz
// up); while it rises, it estimates the seconds left until the limit.
// One trend is for one thread at a time.
UCLASS(BlueprintType)
class KESP_API UKespTrend : public UObject {
  GENERATED_BODY()

 public:
  UKespTrend();

  // Takes a reading; one without a reading is not taken (NoReading).
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  EKespTrendStatus AddReading(const FKespReading& Reading);

  UFUNCTION(BlueprintPure, Category = "Kesp")
  EKespTrendStatus GetStatus() const { return Status; }

  // The temperature's rate of change, driver units per second (0 unless
  // Rising, Flat, Falling, Noisy or Levelling).
  UFUNCTION(BlueprintPure, Category = "Kesp")
  float GetRate() const { return Rate; }

  // While Rising, the estimated seconds until the limit; -1 otherwise.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  float GetSecondsLeft() const { return SecondsLeft; }

 private:
  EKespTrendStatus Status = EKespTrendStatus::NotLoaded;
  float Rate = 0;
  float SecondsLeft = -1;
  // The library's struct kesp_trend (KESP_TREND_SIZE_V1 bytes), the
  // trend's own: the library keeps nothing.
  uint64 State[128] = {};
  // Which traces the seconds left as the library holds them (KespTrace.h).
  friend class UKespTraceLibrary;
};

UCLASS()
class KESP_API UKespBlueprintLibrary : public UBlueprintFunctionLibrary {
  GENERATED_BODY()

 public:
  // The score from -2 to 9; 0 also when there is no reading.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  static int32 GetThermalScore();

  // The score of a reading of both entries, or false (and 0) where there
  // is none: the driver missing or refused, an entry without a valid
  // reading, or not Android. ReadThermal() says why.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  static bool TryGetThermalScore(int32& Score);

  // Both entries, with the reason when there is no reading.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  static FKespReading ReadThermal();

  // A reading from whichever source answers: the driver where its entries
  // give a reading, else the platform's thermal API (its headroom from API
  // 31, its status alone on API 30), else none. One state of the plugin's,
  // shared by every caller and thread, asks the platform at most once a
  // second; it is made at the first call, which may load libandroid.so.
  UFUNCTION(BlueprintCallable, Category = "Kesp")
  static FKespReading ReadThermalAnySource();

  // Whether kesp answers at all on this device: the driver or the
  // platform's thermal API (API 30 and later); false on every platform but
  // Android. May load libandroid.so and make binder calls: ask it once, at
  // start-up. Get Kesp Source says which source.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  static bool IsKespAvailable();

  // The source Is Kesp Available found, None where it is false.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  static EKespSource GetKespSource();

  // A new, empty trend owned by Outer: self, unconnected in a Blueprint.
  // From C++ a null Outer is the transient package's.
  UFUNCTION(BlueprintCallable, Category = "Kesp", meta = (DefaultToSelf = "Outer"))
  static UKespTrend* CreateThermalTrend(UObject* Outer);
};
