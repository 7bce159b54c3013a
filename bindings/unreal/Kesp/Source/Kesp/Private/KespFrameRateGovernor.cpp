// SPDX-License-Identifier: Apache-2.0
#include "KespFrameRateGovernor.h"

#include "UObject/Package.h"

// The samples' one policy, packed beside this file from the repository's
// bindings/governor_policy.h.
#include "governor_policy.h"

namespace {
const int32 Rates[] = KESP_GOVERNOR_RATES;  // lowest first
const int32 Top = KESP_GOVERNOR_LEVELS - 1;
// The LL suffix makes the product 64-bit: 10 s is 10,000,000,000 ns, more than a 32-bit int holds.
const int64 RiseDwellNanos = KESP_GOVERNOR_RISE_DWELL_S * 1000000000LL;
static_assert(sizeof(Rates) / sizeof(Rates[0]) == KESP_GOVERNOR_LEVELS, "a rate a level");
}  // namespace

// Constructed not ticking, as the engine advises for a UObject: ticked from
// PostInitProperties until BeginDestroy, never the class default object.
UKespFrameRateGovernor::UKespFrameRateGovernor() : FTickableGameObject(ETickableTickType::Never) {
  // Until a reading asks for less, the target is the highest rate, 60.
  Level = Top;
}

void UKespFrameRateGovernor::PostInitProperties() {
  UObject::PostInitProperties();
  if (!HasAnyFlags(RF_ClassDefaultObject | RF_ArchetypeObject)) {
    SetTickableTickType(ETickableTickType::Conditional);
  }
}

void UKespFrameRateGovernor::BeginDestroy() {
  // Ticking stops before the engine's own teardown starts, so no tick reaches an object being
  // destroyed.
  SetTickableTickType(ETickableTickType::Never);
  UObject::BeginDestroy();
}

UKespFrameRateGovernor* UKespFrameRateGovernor::CreateFrameRateGovernor(UObject* Outer) {
  return NewObject<UKespFrameRateGovernor>(Outer != nullptr ? Outer : GetTransientPackage());
}

int32 UKespFrameRateGovernor::GetTargetFrameRate() const { return Rates[Level]; }

int32 UKespFrameRateGovernor::Update(const FKespReading& Reading) {
  if (Trend == nullptr) {
    Trend = UKespBlueprintLibrary::CreateThermalTrend(this);
  }
  // The trend is fed before the status check, so it also learns of failed readings; the level then
  // stays as it is.
  const EKespTrendStatus Direction = Trend->AddReading(Reading);
  if (Reading.Status != EKespStatus::Reading) {
    return GetTargetFrameRate();
  }
  const int64 Now = Reading.TimeNanoseconds;
  const int32 Before = Level;
  const bool Rising = Direction == EKespTrendStatus::Rising;
  const float SecondsLeft = Trend->GetSecondsLeft();
  // The first match wins, so a lowest score overrides the trend. While rising, 29 s left gives
  // level 1, 30 s gives 2 and 120 s gives Top. Rising must be tested because SecondsLeft is -1 for
  // other trends, which would pass as under 30.
  const int32 Want = Reading.Score <= KESP_GOVERNOR_LOWEST_SCORE         ? 0
                     : Rising && SecondsLeft < KESP_GOVERNOR_NEAR_LEAD_S ? 1
                     : Rising && SecondsLeft < KESP_GOVERNOR_FAR_LEAD_S  ? 2
                                                                         : Top;
  // A drop may skip levels and restarts the dwell: after falling from 3 to 0, regaining the top
  // takes three rises, at least 10 s apart by the readings' own timestamps.
  if (Want < Level) {
    Level = Want;  // drop at once
    ChangedAt = Now;
  } else if (Want > Level && Now - ChangedAt >= RiseDwellNanos) {
    ++Level;  // one step up at a time
    ChangedAt = Now;
  }
  if (Level != Before) {
    OnFrameRateChanged.Broadcast(GetTargetFrameRate());
  }
  return GetTargetFrameRate();
}

void UKespFrameRateGovernor::Tick(float DeltaTime) {
  SinceReading += DeltaTime;
  // An Interval of zero or less turns polling off, leaving Update to be called directly.
  if (Interval <= 0 || SinceReading < Interval) {
    return;
  }
  // Leftover time is discarded, so one long frame causes a single reading, not a burst.
  SinceReading = 0;
  Update(UKespBlueprintLibrary::ReadThermal());
}

bool UKespFrameRateGovernor::IsTickable() const { return !HasAnyFlags(RF_ClassDefaultObject); }

TStatId UKespFrameRateGovernor::GetStatId() const {
  RETURN_QUICK_DECLARE_CYCLE_STAT(UKespFrameRateGovernor, STATGROUP_Tickables);
}
