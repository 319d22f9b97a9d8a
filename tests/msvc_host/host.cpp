// SPDX-License-Identifier: MIT
// A host in the Windows C++ compiler's own conventions, built by clang for
// i686-pc-windows-msvc and linked by lld-link with no C runtime: it loads Tavrolin.dll by
// name, calls the four operations through their decorated names as __cdecl functions (the
// arguments pushed right to left, the caller taking them off, a float result in ST0) and
// exits with 0, or with the number of the first check that failed.
//
// It works on stuff.log and stats.log in the current folder.

extern "C" {
using HMODULE = struct HINSTANCE__*;
__declspec(dllimport) HMODULE __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(HMODULE module);
__declspec(dllimport) void* __stdcall GetProcAddress(HMODULE module, const char* name);
__declspec(dllimport) int __stdcall DeleteFileA(const char* path);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(unsigned status);
// The compiler refers to this in every program that uses floating point; the C runtime
// would define it.
int _fltused = 0;
}

namespace {

using StoreStats = void(__cdecl*)(float value, char* path);
using StoreStuff = void(__cdecl*)(char* text, char* path);
using GatherStats = float(__cdecl*)(int count, char* path);
using GatherStuff = const char*(__cdecl*)(int count, char* path);
using Free = void(__cdecl*)(void* block);

char stuffPath[] = "stuff.log";
char statsPath[] = "stats.log";

// Reports a failed check on the standard error and exits with its number.
void check(bool good, unsigned number) {
    if (good) return;
    char message[] = "msvc_host: check 00 failed\n";
    message[17] = static_cast<char>('0' + number / 10 % 10);
    message[18] = static_cast<char>('0' + number % 10);
    unsigned long written = 0;
    WriteFile(GetStdHandle(static_cast<unsigned long>(-12)), message, sizeof message - 1, &written, nullptr);
    ExitProcess(number);
}

bool same(const char* text, const char* expected) {
    for (; *text == *expected; ++text, ++expected) {
        if (*text == '\0') return true;
    }
    return false;
}

void* find(HMODULE module, const char* name, unsigned number) {
    void* found = GetProcAddress(module, name);
    check(found != nullptr, number);
    return found;
}

// The calls through which the compiler must keep to the convention: not inlined, so each
// call site pushes its own arguments and reads its own result.
__declspec(noinline) bool gatheredText(GatherStuff gather, Free release, const char* terminator, int count,
                                      const char* expected) {
    const char* text = gather(count, stuffPath);
    const bool good = text != nullptr && same(text, expected);
    // The block comes from the DLL's C runtime, msvcrt: msvcrt's free releases it.
    if (text != nullptr && text != terminator + 1) release(const_cast<char*>(text));
    return good;
}

__declspec(noinline) bool gatheredNumber(GatherStats gather, int count, float expected) {
    return gather(count, statsPath) == expected;
}

}  // namespace

extern "C" [[noreturn]] void __cdecl hostMain() {
    DeleteFileA(stuffPath);
    DeleteFileA(statsPath);

    const HMODULE module = LoadLibraryA("Tavrolin.dll");
    check(module != nullptr, 1);
    const auto storeStats = reinterpret_cast<StoreStats>(find(module, "?storeStats@DllLink@@CAXMPAD@Z", 2));
    const auto storeStuff = reinterpret_cast<StoreStuff>(find(module, "?storeStuff@DllLink@@CAXPAD0@Z", 3));
    const auto gatherStats = reinterpret_cast<GatherStats>(find(module, "?gatherStats@DllLink@@CAMHPAD@Z", 4));
    const auto gatherStuff = reinterpret_cast<GatherStuff>(find(module, "?gatherStuff@DllLink@@CAPBDHPAD@Z", 5));
    const auto* terminator = static_cast<const char*>(find(module, "recordTerminator", 6));
    const HMODULE msvcrt = LoadLibraryA("msvcrt.dll");
    check(msvcrt != nullptr, 7);
    const auto release = reinterpret_cast<Free>(find(msvcrt, "free", 8));

    check(terminator[0] == '\n' && terminator[1] == '\0', 10);

    char alpha[] = "alpha";
    char beta[] = "beta, with 100% of its text";
    storeStuff(alpha, stuffPath);
    storeStuff(beta, stuffPath);
    check(gatheredText(gatherStuff, release, terminator, 1, "alpha"), 20);
    check(gatheredText(gatherStuff, release, terminator, 2, "beta, with 100% of its text"), 21);
    check(gatheredText(gatherStuff, release, terminator, 3, ""), 22);
    check(gatheredText(gatherStuff, release, terminator, 0, ""), 23);

    check(gatheredNumber(gatherStats, 1, -1.0f), 30);
    storeStats(2.5f, statsPath);
    storeStats(-1.0f, statsPath);  // empties the file
    storeStats(1234.5f, statsPath);
    storeStats(-0.125f, statsPath);
    check(gatheredNumber(gatherStats, 1, 1234.5f), 31);
    check(gatheredNumber(gatherStats, 2, -0.125f), 32);
    check(gatheredNumber(gatherStats, 0, -1.0f), 33);

    check(FreeLibrary(module) != 0, 40);
    DeleteFileA(stuffPath);
    DeleteFileA(statsPath);
    ExitProcess(0);
}
