// A stand-in for the few parts of the engine that kesp's plugin uses, so
// that its C++ compiles here against kesp's headers: the reflection macros
// expand to nothing, as they do for the compiler after the engine's header
// tool has run, and the types are the engine's fixed-width ones.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

class UObject {
 public:
  virtual ~UObject() = default;
  UObject* GetOuter() const { return Outer; }

 private:
  template <typename T>
  friend T* NewObject(UObject* Outer);
  UObject* Outer = nullptr;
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
