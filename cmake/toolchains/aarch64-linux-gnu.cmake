# SPDX-License-Identifier: Apache-2.0
# Cross build for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu; the
# results run here under qemu-user, the tests included. For Android, use the
# NDK's own toolchain file instead, as the android-* presets do through
# android-ndk.cmake (see the README).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KESP_TARGET_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${KESP_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KESP_TARGET_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KESP_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KESP_QEMU_AARCH64 qemu-aarch64)
if(KESP_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESP_QEMU_AARCH64} -L /usr/${KESP_TARGET_TRIPLE})
endif()
