// SPDX-License-Identifier: Apache-2.0
#include "KespFrameRateGovernor.h"

#include "UObject/Package.h"

namespace {
const int32 Rates[] = {60, 45, 30};          // highest first
const int32 Lowest = 2;                      // the index of the lowest rate
const int64 RiseAfterNanos = 10000000000LL;  // 10 s of calm before a step up
const float LeadSeconds = 90;                // the limit counts as close within this
const int64 ConfirmNanos = 5000000000LL;     // ... once it has been so for 5 s
}  // namespace

UKespFrameRateGovernor* UKespFrameRateGovernor::CreateFrameRateGovernor(UObject* Outer) {
  return NewObject<UKespFrameRateGovernor>(Outer != nullptr ? Outer : GetTransientPackage());
}

int32 UKespFrameRateGovernor::GetTargetFrameRate() const { return Rates[Level]; }

int32 UKespFrameRateGovernor::Update(const FKespReading& Reading) {
  if (Trend == nullptr) {
    Trend = UKespBlueprintLibrary::CreateThermalTrend(this);
  }
  Trend->AddReading(Reading);
  if (Reading.Status != EKespStatus::Reading) {
    return GetTargetFrameRate();
  }
  const int64 Now = Reading.TimeNanoseconds;
  const int32 Before = Level;
  const int32 Want = Wanted(Reading.Score, Trend->GetSecondsLeft(), Now);
  if (Want >= Level) {
    Level = Want;  // drop at once
    CalmSince = -1;
  } else if (CalmSince < 0) {
    CalmSince = Now;
  } else if (Now - CalmSince >= RiseAfterNanos) {
    --Level;  // one step up at a time
    CalmSince = Now;
  }
  if (Level != Before) {
    OnFrameRateChanged.Broadcast(GetTargetFrameRate());
  }
  return GetTargetFrameRate();
}

// The level a reading asks for (0 the highest rate): by the score, or by how
// close the limit is (1 within the lead, 2 within a third of it) once it has
// been so for ConfirmNanos; SecondsLeft is negative unless the trend rises.
int32 UKespFrameRateGovernor::Wanted(int32 Score, float SecondsLeft, int64 Now) {
  const int32 Close = SecondsLeft < 0 || SecondsLeft > LeadSeconds ? 0
                      : SecondsLeft > LeadSeconds / 3              ? 1
                                                                   : 2;
  if (Close != CloseLevel) {
    CloseLevel = Close;
    CloseSince = Now;
  }
  const int32 Confirmed = Now - CloseSince >= ConfirmNanos ? CloseLevel : 0;
  const int32 ByScore = Score >= 6 ? 0 : Score >= 3 ? 1 : 2;
  const int32 Want = ByScore > Confirmed ? ByScore : Confirmed;
  return Want > Lowest ? Lowest : Want;
}

void UKespFrameRateGovernor::Tick(float DeltaTime) {
  SinceReading += DeltaTime;
  if (Interval <= 0 || SinceReading < Interval) {
    return;
  }
  SinceReading = 0;
  Update(UKespBlueprintLibrary::ReadThermal());
}

bool UKespFrameRateGovernor::IsTickable() const { return !HasAnyFlags(RF_ClassDefaultObject); }

TStatId UKespFrameRateGovernor::GetStatId() const {
  RETURN_QUICK_DECLARE_CYCLE_STAT(UKespFrameRateGovernor, STATGROUP_Tickables);
}
