# SPDX-License-Identifier: MIT
# Cross-building for Linux on another architecture with Debian's cross compilers: one file for
# every target, named by its GNU triple in TAVROLIN_TARGET_TRIPLE (aarch64-linux-gnu,
# arm-linux-gnueabi, arm-linux-gnueabihf, i686-linux-gnu, mips64el-linux-gnuabi64,
# powerpc64le-linux-gnu, riscv64-linux-gnu, s390x-linux-gnu), built by <triple>-gcc and
# <triple>-g++ (Debian's g++-<triple>):
#
#     cmake -B build/s390x --toolchain cmake/linux-gnu.cmake -DTAVROLIN_TARGET_TRIPLE=s390x-linux-gnu
#
# Test programs run under qemu-user (Debian's qemu-user), which finds the target's dynamic
# loader and libraries in the cross compiler's sysroot, /usr/<triple>; those for i686 run on
# the build machine itself, with Debian's i386 multiarch libraries (libstdc++6:i386).
if(NOT TAVROLIN_TARGET_TRIPLE)
    message(FATAL_ERROR "Name the target: -DTAVROLIN_TARGET_TRIPLE=<triple> (e.g. s390x-linux-gnu)")
endif()
# The checks that CMake compiles in projects of their own see the same target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TAVROLIN_TARGET_TRIPLE)

# Each target: CMake's processor name, qemu-user's name for it (none: the build machine runs
# its programs) and the CPU that qemu emulates when not its default. qemu's default MIPS64 CPU
# ignores writes to the FPU's control register, so that no rounding mode but the nearest holds.
set(tavrolin_qemu_cpu "")
if(TAVROLIN_TARGET_TRIPLE STREQUAL "aarch64-linux-gnu")
    set(tavrolin_processor aarch64)
    set(tavrolin_qemu qemu-aarch64)
elseif(TAVROLIN_TARGET_TRIPLE MATCHES "^arm-linux-gnueabi(hf)?$")
    set(tavrolin_processor arm)
    set(tavrolin_qemu qemu-arm)
elseif(TAVROLIN_TARGET_TRIPLE STREQUAL "i686-linux-gnu")
    set(tavrolin_processor i686)
    set(tavrolin_qemu "")
elseif(TAVROLIN_TARGET_TRIPLE STREQUAL "mips64el-linux-gnuabi64")
    set(tavrolin_processor mips64)
    set(tavrolin_qemu qemu-mips64el)
    set(tavrolin_qemu_cpu MIPS64R2-generic)
elseif(TAVROLIN_TARGET_TRIPLE STREQUAL "powerpc64le-linux-gnu")
    set(tavrolin_processor ppc64le)
    set(tavrolin_qemu qemu-ppc64le)
elseif(TAVROLIN_TARGET_TRIPLE STREQUAL "riscv64-linux-gnu")
    set(tavrolin_processor riscv64)
    set(tavrolin_qemu qemu-riscv64)
elseif(TAVROLIN_TARGET_TRIPLE STREQUAL "s390x-linux-gnu")
    set(tavrolin_processor s390x)
    set(tavrolin_qemu qemu-s390x)
else()
    message(FATAL_ERROR "No such target here: ${TAVROLIN_TARGET_TRIPLE}")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${tavrolin_processor})
set(CMAKE_C_COMPILER ${TAVROLIN_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TAVROLIN_TARGET_TRIPLE}-g++)

# Headers and libraries come from the target's sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVROLIN_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(tavrolin_qemu)
    find_program(TAVROLIN_QEMU NAMES ${tavrolin_qemu} ${tavrolin_qemu}-static)
    if(TAVROLIN_QEMU)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVROLIN_QEMU} -L /usr/${TAVROLIN_TARGET_TRIPLE})
        if(tavrolin_qemu_cpu)
            list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -cpu ${tavrolin_qemu_cpu})
        endif()
    endif()
endif()
