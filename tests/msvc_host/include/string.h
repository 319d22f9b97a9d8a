// SPDX-License-Identifier: MIT
// The three functions of <string.h> that the loader header calls, declared as the Windows
// C runtime declares them; the host defines them itself, having no C runtime.
#ifndef TAVROLIN_MSVC_HOST_STRING_H
#define TAVROLIN_MSVC_HOST_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* __cdecl memcpy(void* to, const void* from, size_t size);
void* __cdecl memset(void* to, int byte, size_t size);
size_t __cdecl strlen(const char* text);

#ifdef __cplusplus
}
#endif

#endif
