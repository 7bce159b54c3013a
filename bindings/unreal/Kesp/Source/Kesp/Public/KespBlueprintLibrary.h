// kesp for Blueprints and C++: the CPU's thermal headroom on Android, read
// fresh from the SoC's thermal driver on every call, from any thread.
// On every other platform the functions answer "not available": a score of
// 0, a reading whose status is NotAvailable, a trend that stays so.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "UObject/Object.h"

#include "KespBlueprintLibrary.generated.h"

// Why there is, or is not, a reading: the library's statuses (kesp_read.h),
// and NotAvailable where the library is not. A status of a later library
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
  NotAvailable = 9 UMETA(ToolTip = "Not Android, or the library could not be loaded"),
};

// Which entry a status concerns.
UENUM(BlueprintType)
enum class EKespEntry : uint8 {
  None = 0,
  Sensor = 1,
  Limit = 2,
};

// One reading of both entries.
USTRUCT(BlueprintType)
struct KESP_API FKespReading {
  GENERATED_BODY()

  UPROPERTY(BlueprintReadOnly, Category = "Kesp")
  EKespStatus Status = EKespStatus::NotAvailable;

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
};

// What a trend can say after a sample: the library's (kesp_read.h), and
// NotAvailable where the library is not. A status of a later library than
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
  NotAvailable = 7,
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
  EKespTrendStatus Status = EKespTrendStatus::NotAvailable;
  float Rate = 0;
  float SecondsLeft = -1;
  // The library's struct kesp_trend (KESP_TREND_SIZE_V1 bytes), the
  // trend's own: the library keeps nothing.
  uint64 State[128] = {};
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

  // Whether this process can open the driver's entries, as a reading finds
  // them: false on a device without the driver, where a security policy
  // refuses them, and on every platform but Android. Ask it once at
  // start-up; where it is false, fall back to the platform's own thermal
  // API. A reading names only its first failing entry.
  UFUNCTION(BlueprintPure, Category = "Kesp")
  static bool IsKespAvailable();

  // A new, empty trend owned by Outer: self, unconnected in a Blueprint.
  // From C++ a null Outer is the transient package's.
  UFUNCTION(BlueprintCallable, Category = "Kesp", meta = (DefaultToSelf = "Outer"))
  static UKespTrend* CreateThermalTrend(UObject* Outer);
};
