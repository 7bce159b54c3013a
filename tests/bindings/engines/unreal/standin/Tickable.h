// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <algorithm>
#include <vector>

#include "CoreMinimal.h"

// How the engine ticks a tickable: Conditional while IsTickable() holds,
// Always, or Never (not registered at all).
enum class ETickableTickType : uint8 { Conditional, Always, Never, NewObject };

// An object the engine ticks every frame once registered. A tickable is
// registered from its constructor unless constructed with Never; the
// engine's advice for a UObject is to construct it so and to enable it
// once set up, and the stand-in refuses a UObject that registers while it
// is being constructed. While the game is paused only those that say
// IsTickableWhenPaused() tick.
class FTickableGameObject {
 public:
  explicit FTickableGameObject(ETickableTickType TickType = ETickableTickType::Conditional) {
    if (TickType != ETickableTickType::Never && FStandInHeap::Get().Constructing) {
      std::fputs("Fatal error: a UObject tickable registered from its constructor\n", stderr);
      std::abort();
    }
    SetTickableTickType(TickType);
  }
  FTickableGameObject(const FTickableGameObject&) = delete;
  FTickableGameObject& operator=(const FTickableGameObject&) = delete;
  virtual ~FTickableGameObject() { SetTickableTickType(ETickableTickType::Never); }

  void SetTickableTickType(ETickableTickType TickType) {
    Type = TickType;
    auto& All = Registered();
    const auto At = std::find(All.begin(), All.end(), this);
    if (TickType == ETickableTickType::Never && At != All.end()) {
      All.erase(At);
    } else if (TickType != ETickableTickType::Never && At == All.end()) {
      All.push_back(this);
    }
  }
  virtual void Tick(float DeltaTime) = 0;
  virtual bool IsTickable() const { return true; }
  virtual bool IsTickableWhenPaused() const { return false; }
  virtual bool IsTickableInEditor() const { return false; }
  virtual TStatId GetStatId() const = 0;

  // The stand-in's frame: ticks every registered tickable as the engine
  // does, those that tick when paused alone while the game is paused.
  static void StandInTickAll(float DeltaTime, bool Paused) {
    const std::vector<FTickableGameObject*> All = Registered();
    for (FTickableGameObject* Tickable : All) {
      const auto& Now = Registered();
      if (std::find(Now.begin(), Now.end(), Tickable) == Now.end() ||
          (Paused && !Tickable->IsTickableWhenPaused())) {
        continue;
      }
      if (Tickable->Type == ETickableTickType::Always || Tickable->IsTickable()) {
        Tickable->Tick(DeltaTime);
      }
    }
  }
  static std::size_t StandInRegistered() { return Registered().size(); }

 private:
  static std::vector<FTickableGameObject*>& Registered() {
    static std::vector<FTickableGameObject*> All;
    return All;
  }
  ETickableTickType Type = ETickableTickType::Never;
};
