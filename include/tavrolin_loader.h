// SPDX-License-Identifier: MIT
/* Loading the Tavrolin module into a C or C++ host at run time.
 *
 * Header-only and C-compatible: include it in a host, not in the module, which needs none
 * of it. It opens the module (dlopen on POSIX, LoadLibraryA on Windows), resolves its five
 * exports into the typed pointers of a TavrolinModule and closes it again:
 *
 *     TavrolinModule module;
 *     char error[TAVROLIN_ERROR_SIZE];
 *     if (!tavrolin_open(&module, NULL, error, sizeof error)) {   // NULL: TAVROLIN_MODULE_NAME
 *         fprintf(stderr, "%s\n", error);
 *         return 1;
 *     }
 *     module.storeStuff("hello", "stuff.log");
 *     const char* text = module.gatherStuff(1, "stuff.log");
 *     puts(text);
 *     tavrolin_free_text(&module, text);
 *     tavrolin_close(&module);
 *
 * On POSIX, link the host with the system's dynamic loading library where it has one of its
 * own (CMake's ${CMAKE_DL_LIBS}, or -ldl); on Windows nothing more is needed, not even a C
 * runtime: there the header calls only KERNEL32.dll, memcpy, memset and strlen. */
#ifndef TAVROLIN_LOADER_H
#define TAVROLIN_LOADER_H

#include <stddef.h>
#include <string.h>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
/* Keeps windows.h from defining min and max as macros, which break std::min in C++ hosts. */
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <stdlib.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The name the loader searches for when a host names no module: the runtime name (SONAME)
 * on POSIX, the DLL on Windows. */
#if defined(_WIN32)
#  define TAVROLIN_MODULE_NAME "Tavrolin.dll"
#else
#  define TAVROLIN_MODULE_NAME "libTavrolin.so.1"
#endif

/* A good size for tavrolin_open's message; a longer one is cut to fit the caller's buffer. */
#define TAVROLIN_ERROR_SIZE 1024

/* The operations' convention on Windows is __cdecl, whatever a host's own default (/Gz, /Gv). */
#if defined(_WIN32)
#  define TAVROLIN_CDECL __cdecl
#else
#  define TAVROLIN_CDECL
#endif

typedef void (TAVROLIN_CDECL* TavrolinStoreStats)(float value, char* path);
typedef void (TAVROLIN_CDECL* TavrolinStoreStuff)(char* text, char* path);
typedef float (TAVROLIN_CDECL* TavrolinGatherStats)(int count, char* path);
typedef const char* (TAVROLIN_CDECL* TavrolinGatherStuff)(int count, char* path);

/* An opened module: every member is set after a successful tavrolin_open, and null before,
 * after a failed one and after tavrolin_close. The operations never write through their
 * text and path arguments. */
typedef struct TavrolinModule {
    void* handle; /* the loader's handle (an HMODULE on Windows) */
    TavrolinStoreStats storeStats;
    TavrolinStoreStuff storeStuff;
    TavrolinGatherStats gatherStats;
    TavrolinGatherStuff gatherStuff;
    const char* recordTerminator; /* "\n": a line feed and the terminating zero */
} TavrolinModule;

/* The exported names, in the order of TavrolinModule's members: on Windows those that the
 * Windows C++ compiler gives the operations, which differ between the 64-bit DLL (for 64-bit
 * hosts) and the 32-bit one. */
#if defined(_WIN64)
#  define TAVROLIN_SYMBOL_STORE_STATS "?storeStats@DllLink@@CAXMPEAD@Z"
#  define TAVROLIN_SYMBOL_STORE_STUFF "?storeStuff@DllLink@@CAXPEAD0@Z"
#  define TAVROLIN_SYMBOL_GATHER_STATS "?gatherStats@DllLink@@CAMHPEAD@Z"
#  define TAVROLIN_SYMBOL_GATHER_STUFF "?gatherStuff@DllLink@@CAPEBDHPEAD@Z"
#elif defined(_WIN32)
#  define TAVROLIN_SYMBOL_STORE_STATS "?storeStats@DllLink@@CAXMPAD@Z"
#  define TAVROLIN_SYMBOL_STORE_STUFF "?storeStuff@DllLink@@CAXPAD0@Z"
#  define TAVROLIN_SYMBOL_GATHER_STATS "?gatherStats@DllLink@@CAMHPAD@Z"
#  define TAVROLIN_SYMBOL_GATHER_STUFF "?gatherStuff@DllLink@@CAPBDHPAD@Z"
#else
#  define TAVROLIN_SYMBOL_STORE_STATS "_ZN7DllLink10storeStatsEfPc"
#  define TAVROLIN_SYMBOL_STORE_STUFF "_ZN7DllLink10storeStuffEPcS0_"
#  define TAVROLIN_SYMBOL_GATHER_STATS "_ZN7DllLink11gatherStatsEiPc"
#  define TAVROLIN_SYMBOL_GATHER_STUFF "_ZN7DllLink11gatherStuffEiPc"
#endif
#define TAVROLIN_SYMBOL_RECORD_TERMINATOR "recordTerminator"

/* Appends as much of text to the message in error (size bytes, kept terminated) as fits. */
static inline void tavrolin_loader_append_(char* error, size_t size, const char* text) {
    size_t length, room, count;
    if (error == NULL || size == 0 || text == NULL) return;
    length = strlen(error);
    room = size - 1 - length;
    count = strlen(text);
    if (count > room) count = room;
    memcpy(error + length, text, count);
    error[length + count] = '\0';
}

/* The loader's own message for its last failure, in buffer (size bytes). */
static inline const char* tavrolin_loader_reason_(char* buffer, size_t size) {
#if defined(_WIN32)
    DWORD code = GetLastError();
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0,
                                  buffer, (DWORD)size, NULL);
    if (length == 0) {
        /* "system error " and the code in decimal, written backwards from the end of digits. */
        char digits[16];
        char* first = digits + sizeof digits - 1;
        *first = '\0';
        do {
            *--first = (char)('0' + code % 10);
            code /= 10;
        } while (code != 0);
        buffer[0] = '\0';
        tavrolin_loader_append_(buffer, size, "system error ");
        tavrolin_loader_append_(buffer, size, first);
        return buffer;
    }
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' || buffer[length - 1] == ' '))
        buffer[--length] = '\0';
    return buffer;
#else
    const char* message = dlerror();
    (void)buffer;
    (void)size;
    return message != NULL ? message : "no message from the loader";
#endif
}

/* Writes the four parts, ": " and the loader's own reason into error, when it is not null. */
static inline void tavrolin_loader_report_(char* error, size_t size, const char* first, const char* second,
                                           const char* third, const char* fourth) {
    char reason[256];
    if (error == NULL || size == 0) return;
    error[0] = '\0';
    tavrolin_loader_append_(error, size, first);
    tavrolin_loader_append_(error, size, second);
    tavrolin_loader_append_(error, size, third);
    tavrolin_loader_append_(error, size, fourth);
    tavrolin_loader_append_(error, size, ": ");
    tavrolin_loader_append_(error, size, tavrolin_loader_reason_(reason, sizeof reason));
}

/* The address of the module's export named name; null when it has none. */
static inline void* tavrolin_loader_symbol_(void* handle, const char* name) {
#if defined(_WIN32)
    FARPROC found = GetProcAddress((HMODULE)handle, name);
    void* symbol = NULL;
    if (found != NULL) memcpy(&symbol, &found, sizeof symbol);
    return symbol;
#else
    dlerror();
    return dlsym(handle, name);
#endif
}

/* Closes the module if it is open and sets every member of module to null. Safe to call on
 * a module that is closed already, or that failed to open. */
static inline void tavrolin_close(TavrolinModule* module) {
    if (module == NULL) return;
    if (module->handle != NULL) {
#if defined(_WIN32)
        FreeLibrary((HMODULE)module->handle);
#else
        dlclose(module->handle);
#endif
    }
    memset(module, 0, sizeof *module);
}

/* Opens the module at name, a path or a name for the loader's search (NULL for
 * TAVROLIN_MODULE_NAME), and resolves its five exports into module. Returns 1 on success.
 * On failure returns 0, leaves the module closed and every member null, and writes a message
 * into error naming the module, the symbol that is missing if the module opened, and the
 * loader's own message (error_size bytes, cut to fit and always terminated; error may be null).
 * Writes an empty message on success. */
static inline int tavrolin_open(TavrolinModule* module, const char* name, char* error, size_t error_size) {
    static const char* const names[] = {TAVROLIN_SYMBOL_STORE_STATS, TAVROLIN_SYMBOL_STORE_STUFF,
                                        TAVROLIN_SYMBOL_GATHER_STATS, TAVROLIN_SYMBOL_GATHER_STUFF,
                                        TAVROLIN_SYMBOL_RECORD_TERMINATOR};
    void* symbols[5];
    size_t i;
    if (error != NULL && error_size > 0) error[0] = '\0';
    if (module == NULL) return 0;
    memset(module, 0, sizeof *module);
    if (name == NULL) name = TAVROLIN_MODULE_NAME;

#if defined(_WIN32)
    module->handle = (void*)LoadLibraryA(name);
#else
    module->handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
#endif
    if (module->handle == NULL) {
        tavrolin_loader_report_(error, error_size, "cannot load the Tavrolin module ", name, "", "");
        return 0;
    }

    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        symbols[i] = tavrolin_loader_symbol_(module->handle, names[i]);
        if (symbols[i] == NULL) {
            tavrolin_loader_report_(error, error_size, "the module ", name, " has no symbol ", names[i]);
            tavrolin_close(module);
            return 0;
        }
    }
    /* Object pointers become function pointers through memcpy, which ISO C and C++ allow. */
    memcpy(&module->storeStats, &symbols[0], sizeof module->storeStats);
    memcpy(&module->storeStuff, &symbols[1], sizeof module->storeStuff);
    memcpy(&module->gatherStats, &symbols[2], sizeof module->gatherStats);
    memcpy(&module->gatherStuff, &symbols[3], sizeof module->gatherStuff);
    module->recordTerminator = (const char*)symbols[4];
    return 1;
}

typedef void (TAVROLIN_CDECL* TavrolinFree)(void* block);

/* The free() that matches the module's malloc(); null when there is none to be had. On POSIX
 * the module shares the host's C library. On Windows the DLL's blocks come from msvcrt.dll,
 * whatever C runtime the host has (Visual C++'s free belongs to ucrtbase.dll or a msvcrNN.dll
 * and must not see them): msvcrt's own free is looked up, in the msvcrt.dll that the DLL's
 * imports keep loaded. */
static inline TavrolinFree tavrolin_loader_free_(void) {
#if defined(_WIN32)
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    FARPROC found = runtime != NULL ? GetProcAddress(runtime, "free") : NULL;
    TavrolinFree release = NULL;
    if (found != NULL) memcpy(&release, &found, sizeof release);
    return release;
#else
    return free;
#endif
}

/* Releases a text that gatherStuff returned: the block is the host's, to free with the
 * module's C runtime, except when the heap had none to give and the text is
 * recordTerminator + 1, the terminator's zero byte in read-only memory. Null texts are
 * ignored. On Windows release texts while the module is open: it keeps msvcrt.dll loaded. */
static inline void tavrolin_free_text(const TavrolinModule* module, const char* text) {
    TavrolinFree release;
    if (text == NULL) return;
    if (module != NULL && text == module->recordTerminator + 1) return;
    release = tavrolin_loader_free_();
    if (release != NULL) release((void*)text);
}

#ifdef __cplusplus
}
#endif

#endif
