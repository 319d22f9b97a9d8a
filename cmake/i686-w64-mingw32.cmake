# SPDX-License-Identifier: MIT
# Cross-building for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
#
# The win32 thread model variant of the compilers: its runtime uses the system's own threads,
# so no program or DLL built here depends on libwinpthread-1.dll.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(mingw_triple i686-w64-mingw32)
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

# Test programs run under Wine (Debian's wine with wine32:i386 for 32-bit programs).
find_program(TAVROLIN_WINE NAMES wine wine-stable)
if(TAVROLIN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVROLIN_WINE})
endif()
