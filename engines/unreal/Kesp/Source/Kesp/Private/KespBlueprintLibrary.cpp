#include "KespBlueprintLibrary.h"

#if KESP_WITH_LIBRARY
#include <cstddef>
#include <cstring>

#include "kesp.h"
#include "kesp_read.h"

static_assert(sizeof(kesp_trend) == 1024, "UKespTrend::State holds a struct kesp_trend");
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
  // A status of a later library than this plugin is no reading here.
  Reading.Status = Native.status >= 0 && Native.status <= KESP_STATUS_INVALID
                       ? static_cast<EKespStatus>(Native.status)
                       : EKespStatus::Invalid;
  Reading.Entry = Native.entry >= 0 && Native.entry <= KESP_ENTRY_LIMIT
                      ? static_cast<EKespEntry>(Native.entry)
                      : EKespEntry::None;
  Reading.Error = Native.error;
  Reading.Temperature = Native.temperature;
  Reading.Limit = Native.limit;
  Reading.Headroom = Native.headroom;
  Reading.Score = Native.score;
  Reading.TimeNanoseconds = Native.time_ns;
  return Reading;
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
  const int32 Result = Reading.Status == EKespStatus::Reading
                           ? kesp_trend_add(TrendOf(State), Reading.Temperature, Reading.Limit,
                                            Reading.TimeNanoseconds)
                           : kesp_trend_add(TrendOf(State), -1, -1, Reading.TimeNanoseconds);
  Status = Result >= 0 && Result <= KESP_TREND_INVALID ? static_cast<EKespTrendStatus>(Result)
                                                       : EKespTrendStatus::Invalid;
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

bool UKespBlueprintLibrary::IsKespAvailable() { return KESP_WITH_LIBRARY != 0; }

UKespTrend* UKespBlueprintLibrary::CreateThermalTrend(UObject* Outer) {
  return NewObject<UKespTrend>(Outer);
}
