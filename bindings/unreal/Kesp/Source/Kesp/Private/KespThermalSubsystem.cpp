// SPDX-License-Identifier: Apache-2.0
#include "KespThermalSubsystem.h"

#include "KespSettings.h"
#include "KespTemperatureSeverity.h"

// Owns one watcher, passes its reports on to listeners and, if the settings ask, turns them into
// engine severities, raised only on change.
void UKespThermalSubsystem::Initialize(FSubsystemCollectionBase& Collection) {
  UGameInstanceSubsystem::Initialize(Collection);
  const UKespSettings* Settings = GetDefault<UKespSettings>();
  Watcher = UKespWatcher::CreateThermalWatcher(this, Settings->Period, Settings->RiseDwell,
                                               Settings->AnySource);
  Watcher->TickWhenPaused = Settings->TickWhenPaused;
  Watcher->TraceReadings = Settings->TraceReadings;
  RaiseTemperatureChange = Settings->RaiseTemperatureChange;
  Raised = FCoreDelegates::ETemperatureSeverity::Unknown;
  // The watcher first reads at a tick, not when created, so binding this late misses no report.
  Watcher->OnThermalChange.AddDynamic(this, &UKespThermalSubsystem::Report);
}

void UKespThermalSubsystem::Deinitialize() {
  // The watcher stops now, not at the collection that takes it.
  if (Watcher != nullptr) {
    Watcher->OnThermalChange.RemoveAll(this);
    Watcher->SetTickableTickType(ETickableTickType::Never);
    Watcher = nullptr;
  }
  UGameInstanceSubsystem::Deinitialize();
}

void UKespThermalSubsystem::Report(EKespWatchEvent Event, int32 Score,
                                   const FKespReading& Reading) {
  OnThermalChange.Broadcast(Event, Score, Reading);
  if (!RaiseTemperatureChange) {
    return;
  }
  // The watcher stores its status before it broadcasts, so GetStatus already belongs to this
  // report.
  const FCoreDelegates::ETemperatureSeverity Severity =
      KespTemperatureSeverity(Watcher->GetStatus(), Score);
  // Several scores share a severity: a drop from 8 to 6 stays Good and raises nothing, one to 5
  // raises Bad.
  if (Severity != Raised) {
    Raised = Severity;
    FCoreDelegates::OnTemperatureChange.Broadcast(Severity);
  }
}
