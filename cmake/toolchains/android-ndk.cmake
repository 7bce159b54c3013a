# SPDX-License-Identifier: Apache-2.0
# Android builds with the NDK's own toolchain file, the NDK found the way
# Android's tools find it: ANDROID_NDK_HOME, then ANDROID_NDK_ROOT, then
# ANDROID_NDK. ANDROID_ABI and ANDROID_PLATFORM come from the preset or the
# command line, as for the NDK's file itself.
#
# The NDK found is kept in the cache, so that a build regenerates with the NDK
# it was configured with, whatever the environment of a later shell says.
if(NOT KESP_ANDROID_NDK)
  foreach(_kesp_ndk_variable ANDROID_NDK_HOME ANDROID_NDK_ROOT ANDROID_NDK)
    if(NOT "$ENV{${_kesp_ndk_variable}}" STREQUAL "")
      file(TO_CMAKE_PATH "$ENV{${_kesp_ndk_variable}}" _kesp_ndk)
      if(NOT EXISTS "${_kesp_ndk}/build/cmake/android.toolchain.cmake")
        message(FATAL_ERROR "${_kesp_ndk_variable}=${_kesp_ndk}: no NDK toolchain file there")
      endif()
      set(KESP_ANDROID_NDK "${_kesp_ndk}" CACHE PATH "The Android NDK this build uses")
      break()
    endif()
  endforeach()
endif()
if(NOT KESP_ANDROID_NDK)
  message(FATAL_ERROR "No Android NDK: set ANDROID_NDK_HOME, ANDROID_NDK_ROOT or ANDROID_NDK")
endif()

# try_compile projects read this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESP_ANDROID_NDK)
include("${KESP_ANDROID_NDK}/build/cmake/android.toolchain.cmake")
