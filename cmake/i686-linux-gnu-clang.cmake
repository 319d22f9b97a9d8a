# SPDX-License-Identifier: MIT
# Building for 32-bit Linux on x86 with Clang, from Debian's i386 multiarch packages
# (libstdc++-12-dev:i386 and what it brings). The programs run on the build machine itself,
# without an emulator, so that the sanitizers see the 32-bit code paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET i686-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
