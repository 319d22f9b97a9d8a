// SPDX-License-Identifier: MIT
// <windows.h> for the tests, without its min and max macros and its rarely used parts.
#ifndef TAVROLIN_TEST_WINDOWS_SYSTEM_H
#define TAVROLIN_TEST_WINDOWS_SYSTEM_H

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>

#endif
