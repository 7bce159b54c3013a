// SPDX-License-Identifier: Apache-2.0
#include "KespWatcher.h"

#include <cmath>
#include <cstring>

#include "UObject/Package.h"

#if KESP_WITH_LIBRARY
#include "kesp_read.h"

// UKespWatcher::State, 32 words, holds a struct kesp_watch.
static_assert(sizeof(kesp_watch) == KESP_WATCH_SIZE_V1 && KESP_WATCH_SIZE_V1 == 32 * sizeof(uint64),
              "UKespWatcher::State holds a struct kesp_watch");

// The reports' values are the library's (kesp_read.h owns them).
#define KESP_SAME(Member, Value)                                      \
  static_assert(static_cast<int>(EKespWatchEvent::Member) == (Value), \
                "EKespWatchEvent::" #Member " is " #Value)
KESP_SAME(None, KESP_WATCH_NONE);
KESP_SAME(First, KESP_WATCH_FIRST);
KESP_SAME(Status, KESP_WATCH_STATUS);
KESP_SAME(Drop, KESP_WATCH_DROP);
KESP_SAME(Rise, KESP_WATCH_RISE);
#undef KESP_SAME
#endif

namespace {
#if KESP_WITH_LIBRARY
// Seconds as the library's nanoseconds, to the microsecond (a float holds
// no more: 0.2 is 0.200000003), a negative number as 0.
int64 NanosOf(float Seconds) {
  return Seconds > 0 ? static_cast<int64>(std::llround(static_cast<double>(Seconds) * 1e6)) * 1000
                     : 0;
}

kesp_watch* WatchOf(uint64* State) { return reinterpret_cast<kesp_watch*>(State); }

// The library's event as the plugin's, by kesp_read.h's rule for one it
// does not know: a positive one is a report, read as Status; a negative
// one took nothing.
EKespWatchEvent EventOf(int32 Code) {
  if (Code < 0) {
    return EKespWatchEvent::Invalid;
  }
  return Code <= KESP_WATCH_RISE ? static_cast<EKespWatchEvent>(Code) : EKespWatchEvent::Status;
}
#endif
}  // namespace

// Constructed not ticking, as the engine advises for a UObject: the class
// default object never ticks, and a watcher ticks from PostInitProperties
// until BeginDestroy.
UKespWatcher::UKespWatcher() : FTickableGameObject(ETickableTickType::Never) { Reset(10.0f); }

void UKespWatcher::PostInitProperties() {
  UObject::PostInitProperties();
  if (!HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject)) {
    SetTickableTickType(ETickableTickType::Conditional);
  }
}

void UKespWatcher::BeginDestroy() {
  SetTickableTickType(ETickableTickType::Never);
  UObject::BeginDestroy();
}

UKespWatcher* UKespWatcher::CreateThermalWatcher(UObject* Outer, float Period, float RiseDwell,
                                                 bool AnySource) {
  // NewObject with a null outer is a fatal error in the engine.
  UKespWatcher* Watcher = NewObject<UKespWatcher>(Outer != nullptr ? Outer : GetTransientPackage());
  Watcher->Period = Period;
  Watcher->AnySource = AnySource;
  Watcher->Reset(RiseDwell);
  return Watcher;
}

void UKespWatcher::Reset(float RiseDwell) {
  Status = EKespStatus::NotLoaded;
  Score = 0;
  Reported = false;
  Ticked = false;
  SinceReading = 0;
#if KESP_WITH_LIBRARY
  Loaded = kesp_watch_init(WatchOf(State), sizeof(State), NanosOf(RiseDwell)) == KESP_WATCH_NONE;
#else
  (void)RiseDwell;
  Loaded = false;
#endif
}

EKespWatchEvent UKespWatcher::AddReading(const FKespReading& Reading) {
  EKespWatchEvent Event = EKespWatchEvent::None;
#if KESP_WITH_LIBRARY
  if (Loaded) {
    kesp_reading Native;
    std::memset(&Native, 0, sizeof(Native));
    Native.size = sizeof(Native);
    Native.status = static_cast<int32>(Reading.Status);  // NotLoaded is KESP_STATUS_NOT_LOADED
    Native.score = Reading.Score;
    Native.time_ns = Reading.TimeNanoseconds;
    // A reading of another source than the last is a change of status.
    Native.source = static_cast<int32>(Reading.Source);
    Native.platform_status = KESP_PLATFORM_STATUS_NONE;
    Native.platform_headroom = NAN;
    Event = EventOf(kesp_watch_add(WatchOf(State), &Native));
    if (Event != EKespWatchEvent::Invalid) {
      const kesp_watch* Watch = WatchOf(State);
      Status = (Watch->status >= 0 && Watch->status <= KESP_STATUS_NOT_LOADED) ||
                       Watch->status == KESP_STATUS_NOT_READY
                   ? static_cast<EKespStatus>(Watch->status)
                   : EKespStatus::Unreadable;
      Score = Watch->score;
    }
  }
#endif
  if (!Loaded && !Reported) {
    // Without the library every reading is NotLoaded: the first is all
    // there is to report, as in Java and Unity.
    Event = EKespWatchEvent::First;
    Status = Reading.Status;
    Score = 0;
  }
  if (Event != EKespWatchEvent::None && Event != EKespWatchEvent::Invalid) {
    Reported = true;
    OnThermalChange.Broadcast(Event, Score, Reading);
  }
  return Event;
}

void UKespWatcher::Tick(float DeltaTime) {
  SinceReading += DeltaTime;
  if (Period <= 0 || (Ticked && SinceReading < Period)) {
    return;
  }
  Ticked = true;
  SinceReading = 0;
  const FKespReading Reading = AnySource ? UKespBlueprintLibrary::ReadThermalAnySource()
                                         : UKespBlueprintLibrary::ReadThermal();
  TraceStatus = TraceReadings ? UKespTraceLibrary::TraceThermalReading(Reading, nullptr)
                              : EKespTraceStatus::Off;
  AddReading(Reading);
}

bool UKespWatcher::IsTickable() const { return !HasAnyFlags(RF_ClassDefaultObject); }

TStatId UKespWatcher::GetStatId() const {
  RETURN_QUICK_DECLARE_CYCLE_STAT(UKespWatcher, STATGROUP_Tickables);
}
