// SPDX-License-Identifier: Apache-2.0
// Whether a caller's pointer to one of kesp_read.h's structs may be read as
// one: the one place the C entry points ask it.
#ifndef KESP_CAPI_ALIGNED_POINTER_H
#define KESP_CAPI_ALIGNED_POINTER_H

#include <cstdint>

namespace kesp {

// Not null, and aligned as the type is, as kesp_read.h says. A misaligned
// struct is refused rather than copied to an aligned place: the check costs
// a mask, a copy would cost the whole state on every call.
template <typename T>
bool is_aligned(const T* pointer) {
  return pointer != nullptr && reinterpret_cast<std::uintptr_t>(pointer) % alignof(T) == 0;
}

}  // namespace kesp

#endif  // KESP_CAPI_ALIGNED_POINTER_H
