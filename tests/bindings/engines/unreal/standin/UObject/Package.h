// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CoreMinimal.h"

class UPackage : public UObject {};

// The package of objects that are saved nowhere, the engine's default outer.
inline UPackage* GetTransientPackage() {
  static UPackage Transient;
  return &Transient;
}
