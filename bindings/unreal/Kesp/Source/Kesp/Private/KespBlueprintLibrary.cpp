// SPDX-License-Identifier: Apache-2.0
#include "KespBlueprintLibrary.h"

#include "UObject/Package.h"

#if KESP_WITH_LIBRARY
#include <cstddef>
#include <cstring>

#include "kesp.h"
#include "kesp_read.h"

// UKespTrend::State, 128 words, holds a struct kesp_trend.
static_assert(sizeof(kesp_trend) == KESP_TREND_SIZE_V1 &&
                  KESP_TREND_SIZE_V1 == 128 * sizeof(uint64),
              "UKespTrend::State holds a struct kesp_trend");

// The Blueprint enums are the library's values (kesp_read.h owns them).
#define KESP_SAME(Enum, Member, Value) \
  static_assert(static_cast<int>(Enum::Member) == (Value), #Enum "::" #Member " is " #Value)
KESP_SAME(EKespStatus, Reading, KESP_STATUS_READING);
KESP_SAME(EKespStatus, Missing, KESP_STATUS_MISSING);
KESP_SAME(EKespStatus, Refused, KESP_STATUS_REFUSED);
KESP_SAME(EKespStatus, Unopenable, KESP_STATUS_UNOPENABLE);
KESP_SAME(EKespStatus, Unreadable, KESP_STATUS_UNREADABLE);
KESP_SAME(EKespStatus, NoNumber, KESP_STATUS_NO_NUMBER);
KESP_SAME(EKespStatus, OutOfRange, KESP_STATUS_OUT_OF_RANGE);
KESP_SAME(EKespStatus, Negative, KESP_STATUS_NEGATIVE);
KESP_SAME(EKespStatus, Invalid, KESP_STATUS_INVALID);
KESP_SAME(EKespStatus, NotLoaded, KESP_STATUS_NOT_LOADED);
KESP_SAME(EKespStatus, NotReady, KESP_STATUS_NOT_READY);
KESP_SAME(EKespEntry, None, KESP_ENTRY_NONE);
KESP_SAME(EKespEntry, Sensor, KESP_ENTRY_SENSOR);
KESP_SAME(EKespEntry, Limit, KESP_ENTRY_LIMIT);
KESP_SAME(EKespEntry, Platform, KESP_ENTRY_PLATFORM);
KESP_SAME(EKespEntry, Zone, KESP_ENTRY_ZONE);
KESP_SAME(EKespSource, None, KESP_SOURCE_NONE);
KESP_SAME(EKespSource, Driver, KESP_SOURCE_DRIVER);
KESP_SAME(EKespSource, PlatformHeadroom, KESP_SOURCE_PLATFORM_HEADROOM);
KESP_SAME(EKespSource, PlatformStatus, KESP_SOURCE_PLATFORM_STATUS);
KESP_SAME(EKespSource, Zone, KESP_SOURCE_ZONE);
KESP_SAME(EKespTrendStatus, Rising, KESP_TREND_RISING);
KESP_SAME(EKespTrendStatus, Flat, KESP_TREND_FLAT);
KESP_SAME(EKespTrendStatus, Falling, KESP_TREND_FALLING);
KESP_SAME(EKespTrendStatus, Noisy, KESP_TREND_NOISY);
KESP_SAME(EKespTrendStatus, TooFew, KESP_TREND_TOO_FEW);
KESP_SAME(EKespTrendStatus, NoReading, KESP_TREND_NO_READING);
KESP_SAME(EKespTrendStatus, Invalid, KESP_TREND_INVALID);
KESP_SAME(EKespTrendStatus, NotLoaded, KESP_TREND_NOT_LOADED);
KESP_SAME(EKespTrendStatus, Levelling, KESP_TREND_LEVELLING);
#undef KESP_SAME
#endif

namespace {
#if KESP_WITH_LIBRARY
kesp_trend* TrendOf(uint64* State) { return reinterpret_cast<kesp_trend*>(State); }

// A result field of the trend, read as the bytes the library wrote.
double TrendField(const uint64* State, std::size_t Offset) {
  double Value = 0;
  std::memcpy(&Value, reinterpret_cast<const unsigned char*>(State) + Offset, sizeof(Value));
  return Value;
}

FKespReading ReadingOf(const kesp_reading& Native) {
  FKespReading Reading;
  // A status of a later library than this plugin reads as Unreadable
  // (kesp_read.h); NotLoaded is this plugin's own, never the library's.
  Reading.Status = (Native.status >= 0 && Native.status <= KESP_STATUS_INVALID) ||
                           Native.status == KESP_STATUS_NOT_READY
                       ? static_cast<EKespStatus>(Native.status)
                       : EKespStatus::Unreadable;
  Reading.Entry = Native.entry >= 0 && Native.entry <= KESP_ENTRY_ZONE
                      ? static_cast<EKespEntry>(Native.entry)
                      : EKespEntry::None;
  Reading.Error = Native.error;
  Reading.Temperature = Native.temperature;
  Reading.Limit = Native.limit;
  Reading.Headroom = Native.headroom;
  Reading.Score = Native.score;
  Reading.TimeNanoseconds = Native.time_ns;
  Reading.Source = Native.source >= 0 && Native.source <= KESP_SOURCE_ZONE
                       ? static_cast<EKespSource>(Native.source)
                       : EKespSource::None;
  Reading.PlatformStatus = Native.platform_status;
  Reading.PlatformHeadroom = static_cast<float>(Native.platform_headroom);
  return Reading;
}

// The plugin's one state of the sources, made at its first use (a
// function's static is made once, whichever thread gets there first) and
// kept for the process: every caller shares it, so the platform is asked
// at most once a second however many read, and no read can outlive it.
kesp_sources* Sources() {
  static kesp_sources State = [] {
    kesp_sources Made;
    std::memset(&Made, 0, sizeof(Made));
    (void)kesp_sources_init(&Made, sizeof(Made), KESP_SOURCES_DEFAULT, nullptr, 0);
    return Made;
  }();
  return &State;
}
#endif
}  // namespace

UKespTrend::UKespTrend() {
#if KESP_WITH_LIBRARY
  Status = static_cast<EKespTrendStatus>(kesp_trend_init(TrendOf(State), sizeof(State)));
#endif
}

EKespTrendStatus UKespTrend::AddReading(const FKespReading& Reading) {
#if KESP_WITH_LIBRARY
  // With its source: a reading of another source than the previous
  // sample's starts the trend afresh.
  kesp_reading Native;
  std::memset(&Native, 0, sizeof(Native));
  Native.size = sizeof(Native);
  Native.status =
      Reading.Status == EKespStatus::Reading ? KESP_STATUS_READING : KESP_STATUS_NOT_LOADED;
  Native.temperature = Reading.Temperature;
  Native.limit = Reading.Limit;
  Native.time_ns = Reading.TimeNanoseconds;
  Native.source = static_cast<int32_t>(Reading.Source);
  Native.platform_status = KESP_PLATFORM_STATUS_NONE;
  Native.platform_headroom = NAN;
  const int32 Result = kesp_trend_add_reading(TrendOf(State), &Native);
  // A status of a later library than this plugin: Noisy, as kesp_read.h
  // says (its rate kept, no seconds left).
  Status = Result >= 0 && Result <= KESP_TREND_LEVELLING ? static_cast<EKespTrendStatus>(Result)
                                                         : EKespTrendStatus::Noisy;
  if (Status != EKespTrendStatus::Invalid) {
    Rate = static_cast<float>(TrendField(State, offsetof(kesp_trend, rate)));
    SecondsLeft = Status == EKespTrendStatus::Rising
                      ? static_cast<float>(TrendField(State, offsetof(kesp_trend, seconds_left)))
                      : -1.0f;
  }
#else
  (void)Reading;
#endif
  return Status;
}

int32 UKespBlueprintLibrary::GetThermalScore() {
#if KESP_WITH_LIBRARY
  return kesp_score();
#else
  return 0;
#endif
}

FKespReading UKespBlueprintLibrary::ReadThermal() {
#if KESP_WITH_LIBRARY
  kesp_reading Native;
  std::memset(&Native, 0, sizeof(Native));
  kesp_read(&Native, sizeof(Native));
  return ReadingOf(Native);
#else
  return FKespReading();
#endif
}

FKespReading UKespBlueprintLibrary::ReadThermalAnySource() {
#if KESP_WITH_LIBRARY
  kesp_reading Native;
  std::memset(&Native, 0, sizeof(Native));
  kesp_sources_read(Sources(), &Native, sizeof(Native));
  return ReadingOf(Native);
#else
  return FKespReading();
#endif
}

bool UKespBlueprintLibrary::TryGetThermalScore(int32& Score) {
  const FKespReading Reading = ReadThermal();
  Score = Reading.Status == EKespStatus::Reading ? Reading.Score : 0;
  return Reading.Status == EKespStatus::Reading;
}

// As Java's Kesp.isAvailable() and Unity's Kesp.IsAvailable: whether any
// source answers, one of a later library's kinds too.
bool UKespBlueprintLibrary::IsKespAvailable() {
#if KESP_WITH_LIBRARY
  return kesp_available() != KESP_SOURCE_NONE;
#else
  return false;
#endif
}

EKespSource UKespBlueprintLibrary::GetKespSource() {
#if KESP_WITH_LIBRARY
  const int32 Source = kesp_available();
  return Source > 0 && Source <= KESP_SOURCE_ZONE ? static_cast<EKespSource>(Source)
                                                  : EKespSource::None;
#else
  return EKespSource::None;
#endif
}

UKespTrend* UKespBlueprintLibrary::CreateThermalTrend(UObject* Outer) {
  // NewObject with a null outer is a fatal error in the engine.
  return NewObject<UKespTrend>(Outer != nullptr ? Outer : GetTransientPackage());
}
