// SPDX-License-Identifier: Apache-2.0
// For a function that calls C functions through pointers (the platform's
// calls, a caller's hook): UBSan's check of such a call's type
// (-fsanitize=function) needs its C++ runtime, which a C program linking
// the library lacks, so the check is left out of those functions.
#ifndef KESP_CORE_C_FUNCTION_CALLS_H
#define KESP_CORE_C_FUNCTION_CALLS_H

#if defined(__clang__)
#define KESP_CALLS_C_FUNCTIONS __attribute__((no_sanitize("function")))
#else
#define KESP_CALLS_C_FUNCTIONS
#endif

#endif  // KESP_CORE_C_FUNCTION_CALLS_H
