// SPDX-License-Identifier: MIT
// The part of the Windows SDK's <windows.h> that the host and the loader header use, declared
// as the SDK declares it for the Windows C++ compiler: this machine has no SDK, and the host
// no C runtime.
#ifndef TAVROLIN_MSVC_HOST_WINDOWS_H
#define TAVROLIN_MSVC_HOST_WINDOWS_H

#define WINAPI __stdcall

#ifdef __cplusplus
extern "C" {
#endif

typedef int BOOL;
typedef unsigned long DWORD;
typedef void* HANDLE;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef struct HINSTANCE__* HMODULE;
#if defined(_WIN64)
typedef long long(WINAPI* FARPROC)(void);
#else
typedef int(WINAPI* FARPROC)(void);
#endif

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define STD_ERROR_HANDLE ((DWORD)-12)

__declspec(dllimport) HMODULE WINAPI LoadLibraryA(LPCSTR name);
__declspec(dllimport) BOOL WINAPI FreeLibrary(HMODULE module);
__declspec(dllimport) FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(LPCSTR name);
__declspec(dllimport) DWORD WINAPI GetLastError(void);
__declspec(dllimport) DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD message, DWORD language,
                                                  LPSTR buffer, DWORD size, char** arguments);
__declspec(dllimport) BOOL WINAPI DeleteFileA(LPCSTR path);
__declspec(dllimport) HANDLE WINAPI GetStdHandle(DWORD which);
__declspec(dllimport) BOOL WINAPI WriteFile(HANDLE file, LPCVOID bytes, DWORD size, DWORD* written,
                                            void* overlapped);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned status);

#ifdef __cplusplus
}
#endif

#endif
