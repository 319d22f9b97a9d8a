// SPDX-License-Identifier: MIT
// The Tavrolin module's exported interface: the class DllLink and the record terminator.
//
// Hosts do not call DllLink's members directly (they are private); they load the module at
// run time and look the operations up by their exported symbol names, and recordTerminator
// under its own (tavrolin_loader.h looks all five up):
//   Linux and other ELF systems     32-bit Windows DLL                  64-bit Windows DLL
//   _ZN7DllLink10storeStatsEfPc     ?storeStats@DllLink@@CAXMPAD@Z      ?storeStats@DllLink@@CAXMPEAD@Z
//   _ZN7DllLink10storeStuffEPcS0_   ?storeStuff@DllLink@@CAXPAD0@Z      ?storeStuff@DllLink@@CAXPEAD0@Z
//   _ZN7DllLink11gatherStatsEiPc    ?gatherStats@DllLink@@CAMHPAD@Z     ?gatherStats@DllLink@@CAMHPEAD@Z
//   _ZN7DllLink11gatherStuffEiPc    ?gatherStuff@DllLink@@CAPBDHPAD@Z   ?gatherStuff@DllLink@@CAPEBDHPEAD@Z
#ifndef TAVROLIN_DLLLINK_H
#define TAVROLIN_DLLLINK_H

#if defined(TAVROLIN_BUILDING_MODULE)
#  if defined(_WIN32)
#    define TAVROLIN_API
#  else
#    define TAVROLIN_API __attribute__((visibility("default")))
#  endif
#else
#  define TAVROLIN_API
#endif

class DllLink {
    // Appends value to the stats file at path, or empties the file when value is -1.
    TAVROLIN_API static void storeStats(float value, char* path);
    // Appends text as one record to the stuff file at path.
    TAVROLIN_API static void storeStuff(char* text, char* path);
    // The number left by count number reads from the start of the stats file; -1 if none.
    TAVROLIN_API static float gatherStats(int count, char* path);
    // The text of the count-th line read of the stuff file, in a new 256-byte block that the
    // caller owns; an empty text past the end.
    TAVROLIN_API static const char* gatherStuff(int count, char* path);
};

// The text that ends every record: a line feed and the terminating zero.
extern "C" TAVROLIN_API const char recordTerminator[2];

#endif
