// SPDX-License-Identifier: Apache-2.0
// A stand-in for the few parts of the engine that kesp's plugin uses, so
// that its C++ compiles here against kesp's headers: the reflection macros
// expand to nothing, as they do for the compiler after the engine's header
// tool has run, and the types are the engine's fixed-width ones.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

enum EObjectFlags { RF_NoFlags = 0, RF_ClassDefaultObject = 0x10 };

class UObject {
 public:
  virtual ~UObject() = default;
  UObject* GetOuter() const { return Outer; }
  bool HasAnyFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) != 0; }

 private:
  template <typename T>
  friend T* NewObject(UObject* Outer);
  UObject* Outer = nullptr;
  int ObjectFlags = RF_NoFlags;
};

// As in the engine, an object needs an outer: a null one is a fatal error.
template <typename T>
T* NewObject(UObject* Outer) {
  if (Outer == nullptr) {
    std::fputs("Fatal error: NewObject with a null Outer\n", stderr);
    std::abort();
  }
  T* Object = new T();
  Object->Outer = Outer;
  return Object;
}

// A dynamic multicast delegate: bound with AddDynamic to an object's member
// function, called by Broadcast.
template <typename... Params>
class TStandInMulticastDelegate {
 public:
  template <typename U>
  void AddDynamic(U* Object, void (U::*Function)(Params...)) {
    Bound.push_back([Object, Function](Params... Values) { (Object->*Function)(Values...); });
  }
  bool IsBound() const { return !Bound.empty(); }
  void Broadcast(Params... Values) const {
    for (const auto& Call : Bound) {
      Call(Values...);
    }
  }

 private:
  std::vector<std::function<void(Params...)>> Bound;
};

#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_OneParam(Name, Type, ParamName) \
  class Name : public TStandInMulticastDelegate<Type> {}
#define DECLARE_DYNAMIC_MULTICAST_DELEGATE_ThreeParams(Name, Type1, Name1, Type2, Name2, Type3, \
                                                       Name3)                                   \
  class Name : public TStandInMulticastDelegate<Type1, Type2, Type3> {}

// The stats a tickable object names.
struct TStatId {};
#define RETURN_QUICK_DECLARE_CYCLE_STAT(Name, Group) return TStatId()
