// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CoreMinimal.h"

// An object the engine ticks every frame while IsTickable() holds.
class FTickableGameObject {
 public:
  virtual ~FTickableGameObject() = default;
  virtual void Tick(float DeltaTime) = 0;
  virtual bool IsTickable() const { return true; }
  virtual TStatId GetStatId() const = 0;
};
