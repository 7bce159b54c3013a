// SPDX-License-Identifier: Apache-2.0
// A stand-in for the few parts of the engine that kesp's plugin uses, so
// that its C++ compiles here against kesp's headers: the reflection macros
// expand to nothing, as they do for the compiler after the engine's header
// tool has run, and the types are the engine's fixed-width ones. Objects
// live as the stand-in models the engine's: NewObject makes each class's
// default object first, calls PostInitProperties once an object is made,
// and records it for the garbage collection (UObject/UObjectGlobals.h);
// dynamic delegates hold what they call weakly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint64 = std::uint64_t;

#define UENUM(...)
#define UMETA(...)
#define USTRUCT(...)
#define UCLASS(...)
#define UPROPERTY(...)
#define UFUNCTION(...)
#define GENERATED_BODY()
#define KESP_API

enum EObjectFlags {
  RF_NoFlags = 0,
  RF_ClassDefaultObject = 0x10,
  RF_ArchetypeObject = 0x20,
};

class UObject;

// The objects NewObject made, with their sizes, and the object pointers
// (TObjectPtr) alive anywhere: what the stand-in's garbage collection walks.
struct FStandInHeap {
  struct FMade {
    UObject* Object;
    std::size_t Size;
  };
  std::vector<FMade> Made;
  // Each TObjectPtr's address, with how to read the object it points to.
  std::map<const void*, UObject* (*)(const void*)> Pointers;
  // Set by NewObject while an object of it is constructed.
  int PendingFlags = -1;
  // Whether NewObject or GetMutableDefault is constructing an object now.
  bool Constructing = false;
  static FStandInHeap& Get() {
    static FStandInHeap Heap;
    return Heap;
  }
};

class UObject {
 public:
  UObject() {
    FStandInHeap& Heap = FStandInHeap::Get();
    if (Heap.PendingFlags >= 0) {
      ObjectFlags = Heap.PendingFlags;
      Heap.PendingFlags = -1;
    }
  }
  UObject(const UObject&) = delete;
  UObject& operator=(const UObject&) = delete;
  virtual ~UObject() {
    auto& Made = FStandInHeap::Get().Made;
    for (auto It = Made.begin(); It != Made.end(); ++It) {
      if (It->Object == this) {
        Made.erase(It);
        break;
      }
    }
  }
  UObject* GetOuter() const { return Outer; }
  bool HasAnyFlags(int Flags) const { return (ObjectFlags & Flags) != 0; }
  // Called once the object is made and its properties set, as the engine does.
  virtual void PostInitProperties() {}
  // Called before a collected object goes.
  virtual void BeginDestroy() {}
  void AddToRoot() { Rooted = true; }
  void RemoveFromRoot() { Rooted = false; }
  bool IsRooted() const { return Rooted; }
  // The stand-in's own: objects this one keeps alive beyond its TObjectPtr
  // members (the engine finds them by reflection).
  virtual void StandInReferences(std::vector<UObject*>& Out) const { (void)Out; }
  // Gone once the object is: what a delegate bound to it holds.
  std::weak_ptr<bool> StandInAlive() const { return Alive; }

 private:
  template <typename T>
  friend T* NewObject(UObject* Outer);
  template <typename T>
  friend T* GetMutableDefault();
  UObject* Outer = nullptr;
  int ObjectFlags = RF_NoFlags;
  bool Rooted = false;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

// A member pointer to an object: with UPROPERTY() it keeps the object alive
// in the engine; the stand-in traces every one that lies inside an object.
template <typename T>
class TObjectPtr {
 public:
  TObjectPtr(T* Object = nullptr) : Pointer(Object) {
    FStandInHeap::Get().Pointers[this] = [](const void* Self) -> UObject* {
      return static_cast<const TObjectPtr*>(Self)->Pointer;
    };
  }
  TObjectPtr(const TObjectPtr& Other) : TObjectPtr(Other.Pointer) {}
  TObjectPtr& operator=(const TObjectPtr& Other) {
    Pointer = Other.Pointer;
    return *this;
  }
  TObjectPtr& operator=(T* Object) {
    Pointer = Object;
    return *this;
  }
  ~TObjectPtr() { FStandInHeap::Get().Pointers.erase(this); }
  T* Get() const { return Pointer; }
  T* operator->() const { return Pointer; }
  operator T*() const { return Pointer; }
  explicit operator bool() const { return Pointer != nullptr; }

 private:
  T* Pointer;
};

// The class default object of T, made at its first use, as the engine makes
// one of every class: never ticked, and where a class's config lives.
template <typename T>
T* GetMutableDefault() {
  static T* Default = [] {
    FStandInHeap::Get().PendingFlags = RF_ClassDefaultObject;
    FStandInHeap::Get().Constructing = true;
    T* Made = new T();
    FStandInHeap::Get().Constructing = false;
    Made->PostInitProperties();
    return Made;
  }();
  return Default;
}

template <typename T>
const T* GetDefault() {
  return GetMutableDefault<T>();
}

// As in the engine, an object needs an outer: a null one is a fatal error.
template <typename T>
T* NewObject(UObject* Outer) {
  if (Outer == nullptr) {
    std::fputs("Fatal error: NewObject with a null Outer\n", stderr);
    std::abort();
  }
  (void)GetMutableDefault<T>();
  FStandInHeap::Get().PendingFlags = RF_NoFlags;
  FStandInHeap::Get().Constructing = true;
  T* Object = new T();
  FStandInHeap::Get().Constructing = false;
  Object->Outer = Outer;
  FStandInHeap::Get().Made.push_back({Object, sizeof(T)});
  Object->PostInitProperties();
  return Object;
}

// A dynamic multicast delegate: bound with AddDynamic to an object's member
// function, called by Broadcast. As in the engine it holds the object
// weakly: an object that has gone is not called.
template <typename... Params>
class TStandInMulticastDelegate {
 public:
  template <typename U>
  void AddDynamic(U* Object, void (U::*Function)(Params...)) {
    Bound.push_back({Object, Object->StandInAlive(),
                     [Object, Function](Params... Values) { (Object->*Function)(Values...); }});
  }
  void RemoveAll(const void* Object) {
    for (auto It = Bound.begin(); It != Bound.end();) {
      It = It->Object == Object ? Bound.erase(It) : It + 1;
    }
  }
  void Clear() { Bound.clear(); }
  bool IsBound() const { return !Bound.empty(); }
  void Broadcast(Params... Values) const {
    const auto Calls = Bound;
    for (const auto& Call : Calls) {
      if (!Call.Alive.expired()) {
        Call.Call(Values...);
      }
    }
  }

 private:
  struct FBound {
    const void* Object;
    std::weak_ptr<bool> Alive;
    std::function<void(Params...)> Call;
  };
  std::vector<FBound> Bound;
};

// A native multicast delegate (TMulticastDelegate<void(Params...)>): bound
// with AddLambda, removed by the handle it gave.
struct FDelegateHandle {
  int Id = 0;
  bool IsValid() const { return Id != 0; }
};
template <typename Signature>
class TMulticastDelegate;
template <typename... Params>
class TMulticastDelegate<void(Params...)> {
 public:
  template <typename F>
  FDelegateHandle AddLambda(F Function) {
    Bound.push_back({++Last, std::function<void(Params...)>(Function)});
    return FDelegateHandle{Last};
  }
  bool Remove(FDelegateHandle Handle) {
    for (auto It = Bound.begin(); It != Bound.end(); ++It) {
      if (It->first == Handle.Id) {
        Bound.erase(It);
        return true;
      }
    }
    return false;
  }
  bool IsBound() const { return !Bound.empty(); }
  void Broadcast(Params... Values) const {
    const auto Calls = Bound;
    for (const auto& Call : Calls) {
      Call.second(Values...);
    }
  }

 private:
  int Last = 0;
  std::vector<std::pair<int, std::function<void(Params...)>>> Bound;
};

#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(Name, Type, ParamName) \
  class Name : public TStandInMulticastDelegate<Type> {}
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(Name, Type1, Name1, Type2, Name2, Type3, \
                                                       Name3)                                   \
  class Name : public TStandInMulticastDelegate<Type1, Type2, Type3> {}

// The stats a tickable object names.
struct TStatId {};
#define RETURN_QUICK_DECLARE_CYCLE_STAT(Name, Group) return TStatId()
