// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CoreMinimal.h"

// The engine's own delegates, the temperature's alone.
class FCoreDelegates {
 public:
  enum class ETemperatureSeverity : uint8 { Unknown, Good, Bad, Serious, Critical, NumSeverities };
  static inline TMulticastDelegate<void(ETemperatureSeverity)> OnTemperatureChange;
};
