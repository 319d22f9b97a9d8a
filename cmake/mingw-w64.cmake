# SPDX-License-Identifier: MIT
# What the two Windows toolchains share (included by i686-w64-mingw32.cmake and
# x86_64-w64-mingw32.cmake, which set mingw_triple and the Wine loader's names first).
#
# The win32 thread model variant of the compilers: its runtime uses the system's own threads,
# so no program or DLL built here depends on libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${mingw_triple}-gcc-win32)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-win32)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)
set(CMAKE_OBJDUMP ${mingw_triple}-objdump CACHE FILEPATH "objdump for PE files")

# Headers and libraries come from the Windows sysroot only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, in the loader for their word size.
find_program(TAVROLIN_WINE NAMES ${mingw_wine_names} PATHS /usr/lib/wine)
if(TAVROLIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVROLIN_WINE})
endif()
