// SPDX-License-Identifier: MIT
// The Windows module entry. Loading and unloading the module, and threads starting and
// ending in the host, need nothing of it: it does nothing for any reason and returns TRUE.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
