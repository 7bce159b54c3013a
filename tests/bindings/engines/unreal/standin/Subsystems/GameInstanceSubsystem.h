// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "CoreMinimal.h"

class UGameInstance;

// What a subsystem's Initialize is given.
class FSubsystemCollectionBase {};

class USubsystem : public UObject {
 public:
  virtual bool ShouldCreateSubsystem(UObject* Outer) const {
    (void)Outer;
    return true;
  }
  virtual void Initialize(FSubsystemCollectionBase& Collection) { (void)Collection; }
  virtual void Deinitialize() {}
};

// A subsystem that lives as long as its game instance: the engine makes one
// of each such class when the game instance starts, keeps it, and ends it
// when the game instance shuts down.
class UGameInstanceSubsystem : public USubsystem {
 public:
  UGameInstance* GetGameInstance() const;
};
