# SPDX-License-Identifier: MIT
# Cross-building the 64-bit Windows DLL with Debian's mingw-w64 (g++-mingw-w64-x86-64-win32);
# its tests run under 64-bit Wine (Debian's wine64, whose loader is /usr/lib/wine/wine64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_triple x86_64-w64-mingw32)
set(mingw_wine_names wine64 wine64-stable)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
