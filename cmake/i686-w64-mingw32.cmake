# SPDX-License-Identifier: MIT
# Cross-building the 32-bit Windows DLL with Debian's mingw-w64 (g++-mingw-w64-i686-win32);
# its tests run under Wine (Debian's wine with wine32:i386 for 32-bit programs).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triple i686-w64-mingw32)
set(mingw_wine_names wine wine-stable)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
