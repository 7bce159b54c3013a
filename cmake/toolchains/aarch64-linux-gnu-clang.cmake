# SPDX-License-Identifier: Apache-2.0
# The arm64 cross build with clang and lld, the compiler and linker the
# Android NDK uses, against Debian's arm64 glibc: a check, short of the NDK
# itself, that the build's flags hold with that toolchain.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KESP_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KESP_TARGET_TRIPLE})
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT -fuse-ld=lld)
endforeach()
