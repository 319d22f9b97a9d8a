# SPDX-License-Identifier: MIT
# Cross-building for Linux on 64-bit ARM with Debian's g++-aarch64-linux-gnu.
#
# Test programs run under qemu-user (Debian's qemu-user), which finds the target's dynamic
# loader and libraries in the cross compiler's sysroot, /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm64_triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm64_triple}-gcc)
set(CMAKE_CXX_COMPILER ${arm64_triple}-g++)

# Headers and libraries come from the target's sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${arm64_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TAVROLIN_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(TAVROLIN_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVROLIN_QEMU_AARCH64} -L /usr/${arm64_triple})
endif()
