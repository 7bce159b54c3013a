// SPDX-License-Identifier: Apache-2.0
#include "KespTrace.h"

#include "ProfilingDebugging/CsvProfiler.h"

#if KESP_WITH_LIBRARY
#include <cstring>

#include "kesp_read.h"

#define KESP_SAME(Member, Value)                                       \
  static_assert(static_cast<int>(EKespTraceStatus::Member) == (Value), \
                "EKespTraceStatus::" #Member " is " #Value)
KESP_SAME(Written, KESP_TRACE_WRITTEN);
KESP_SAME(Off, KESP_TRACE_OFF);
KESP_SAME(Unsupported, KESP_TRACE_UNSUPPORTED);
KESP_SAME(Invalid, KESP_TRACE_INVALID);
KESP_SAME(NotLoaded, KESP_TRACE_NOT_LOADED);
#undef KESP_SAME
#endif

CSV_DEFINE_CATEGORY(Kesp, true);

namespace {
#if KESP_WITH_LIBRARY
// The plugin's one trace state, made at the first call (a function's
// static is made once, whichever thread gets there first) and kept for the
// process, so that no call can outlive it; the library only reads it.
kesp_trace* Trace() {
  static kesp_trace State = [] {
    kesp_trace Made;
    std::memset(&Made, 0, sizeof(Made));
    (void)kesp_trace_init(&Made, sizeof(Made));
    return Made;
  }();
  return &State;
}
#endif

// The seconds left as the counters carry them: whole milliseconds, -1 for
// none (a trend that is not rising, or none given).
int32 SecondsLeftMs(const UKespTrend* Trend) {
  if (Trend == nullptr || Trend->GetStatus() != EKespTrendStatus::Rising ||
      Trend->GetSecondsLeft() < 0) {
    return -1;
  }
  const double Milliseconds = static_cast<double>(Trend->GetSecondsLeft()) * 1000;
  return Milliseconds < 2147483647.0 ? static_cast<int32>(Milliseconds) : -1;
}
}  // namespace

EKespTraceStatus UKespTraceLibrary::TraceThermalReading(const FKespReading& Reading,
                                                        UKespTrend* Trend) {
  CSV_CUSTOM_STAT(Kesp, Score, Reading.Score, ECsvCustomStatOp::Set);
  CSV_CUSTOM_STAT(Kesp, Status, static_cast<int32>(Reading.Status), ECsvCustomStatOp::Set);
  CSV_CUSTOM_STAT(Kesp, Source, static_cast<int32>(Reading.Source), ECsvCustomStatOp::Set);
  CSV_CUSTOM_STAT(Kesp, Temperature, Reading.Temperature, ECsvCustomStatOp::Set);
  CSV_CUSTOM_STAT(Kesp, Headroom, Reading.Headroom, ECsvCustomStatOp::Set);
  CSV_CUSTOM_STAT(Kesp, SecondsLeft, SecondsLeftMs(Trend), ECsvCustomStatOp::Set);
#if KESP_WITH_LIBRARY
  kesp_reading Native;
  std::memset(&Native, 0, sizeof(Native));
  Native.size = sizeof(Native);
  Native.status = static_cast<int32_t>(Reading.Status);
  Native.score = Reading.Score;
  Native.source = static_cast<int32_t>(Reading.Source);
  Native.temperature = Reading.Temperature;
  Native.headroom = Reading.Headroom;
  const kesp_trend* NativeTrend =
      Trend != nullptr ? reinterpret_cast<const kesp_trend*>(Trend->State) : nullptr;
  const int32 Result = kesp_trace_reading(Trace(), &Native, NativeTrend);
  return Result >= 0 && Result <= KESP_TRACE_NOT_LOADED ? static_cast<EKespTraceStatus>(Result)
                                                        : EKespTraceStatus::Off;
#else
  return EKespTraceStatus::NotLoaded;
#endif
}
