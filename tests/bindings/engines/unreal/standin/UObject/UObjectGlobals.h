// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <set>
#include <vector>

#include "CoreMinimal.h"

// The stand-in's garbage collection: every object NewObject made that no
// rooted object reaches goes (BeginDestroy on each, then delete). An object
// reaches its outer, the objects its TObjectPtr members point to, and what
// StandInReferences gives; an outer does not reach what it holds, nor does
// a delegate, as the engine's documentation describes its collector.
inline void CollectGarbage(int KeepFlags, bool PerformFullPurge = true) {
  (void)PerformFullPurge;
  (void)KeepFlags;
  FStandInHeap& Heap = FStandInHeap::Get();
  std::set<UObject*> Known;
  std::vector<UObject*> Work;
  for (const auto& Made : Heap.Made) {
    Known.insert(Made.Object);
    if (Made.Object->IsRooted()) {
      Work.push_back(Made.Object);
    }
  }
  std::set<UObject*> Reached;
  while (!Work.empty()) {
    UObject* Object = Work.back();
    Work.pop_back();
    if (Known.count(Object) == 0 || !Reached.insert(Object).second) {
      continue;
    }
    std::vector<UObject*> Next{Object->GetOuter()};
    Object->StandInReferences(Next);
    std::size_t Size = 0;
    for (const auto& Made : Heap.Made) {
      Size = Made.Object == Object ? Made.Size : Size;
    }
    const char* Begin = reinterpret_cast<const char*>(Object);
    for (const auto& Pointer : Heap.Pointers) {
      const char* At = static_cast<const char*>(Pointer.first);
      if (At >= Begin && At < Begin + Size) {
        Next.push_back(Pointer.second(Pointer.first));
      }
    }
    Work.insert(Work.end(), Next.begin(), Next.end());
  }
  std::vector<UObject*> Gone;
  for (const auto& Made : Heap.Made) {
    if (Reached.count(Made.Object) == 0) {
      Gone.push_back(Made.Object);
    }
  }
  for (UObject* Object : Gone) {
    Object->BeginDestroy();
  }
  for (UObject* Object : Gone) {
    delete Object;
  }
}
