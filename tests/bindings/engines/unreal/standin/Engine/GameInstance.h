// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <vector>

#include "CoreMinimal.h"
#include "Subsystems/GameInstanceSubsystem.h"

// The game instance with its subsystems. The engine finds every subsystem
// class by reflection; the stand-in is told them (StandInAddSubsystem)
// before Init. The subsystems it made are what it keeps alive.
class UGameInstance : public UObject {
 public:
  template <typename T>
  void StandInAddSubsystem() {
    Makers.push_back(
        [](UGameInstance* Outer) -> UGameInstanceSubsystem* { return NewObject<T>(Outer); });
  }
  void Init() {
    FSubsystemCollectionBase Collection;
    for (const auto& Make : Makers) {
      UGameInstanceSubsystem* Made = Make(this);
      if (Made->ShouldCreateSubsystem(this)) {
        Subsystems.push_back(Made);
        Made->Initialize(Collection);
      }
    }
  }
  void Shutdown() {
    for (UGameInstanceSubsystem* Subsystem : Subsystems) {
      Subsystem->Deinitialize();
    }
    Subsystems.clear();
  }
  template <typename T>
  T* GetSubsystem() const {
    for (UGameInstanceSubsystem* Subsystem : Subsystems) {
      if (T* Found = dynamic_cast<T*>(Subsystem)) {
        return Found;
      }
    }
    return nullptr;
  }
  void StandInReferences(std::vector<UObject*>& Out) const override {
    Out.insert(Out.end(), Subsystems.begin(), Subsystems.end());
  }

 private:
  std::vector<std::function<UGameInstanceSubsystem*(UGameInstance*)>> Makers;
  std::vector<UGameInstanceSubsystem*> Subsystems;
};

inline UGameInstance* UGameInstanceSubsystem::GetGameInstance() const {
  return static_cast<UGameInstance*>(GetOuter());
}
