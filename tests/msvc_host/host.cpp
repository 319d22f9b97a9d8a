// SPDX-License-Identifier: MIT
// A host in the Windows C++ compiler's own conventions, built by clang for
// i686-pc-windows-msvc or x86_64-pc-windows-msvc and linked by lld-link with no C runtime:
// it opens Tavrolin.dll through the loader header, calls the four operations through their
// decorated names, releases each gathered block with tavrolin_free_text (there is no free()
// of its own that it could use instead) and exits with 0, or with the number of the first
// check that failed.
//
// On 32-bit x86 it is compiled with stdcall as its default convention (/Gz): the loader's
// pointer types must say __cdecl, or every call would leave the stack wrong. The float
// result of gatherStats comes back in ST0 there, in XMM0 on x64.
//
// It works on stuff.log and stats.log in the current folder.
#include "tavrolin_loader.h"

extern "C" {
// The compiler refers to this in every program that uses floating point, and calls these
// three for copies and fills; the C runtime would define them all.
int _fltused = 0;

void* __cdecl memcpy(void* to, const void* from, size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    const auto* in = static_cast<const unsigned char*>(from);
    while (size-- > 0) *out++ = *in++;
    return to;
}

void* __cdecl memset(void* to, int byte, size_t size) {
    auto* out = static_cast<unsigned char*>(to);
    while (size-- > 0) *out++ = static_cast<unsigned char>(byte);
    return to;
}

size_t __cdecl strlen(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}
}

namespace {

char stuffPath[] = "stuff.log";
char statsPath[] = "stats.log";

void say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

// Reports a failed check on the standard error and exits with its number.
void check(bool good, unsigned number) {
    if (good) return;
    char message[] = "msvc_host: check 00 failed\n";
    message[17] = static_cast<char>('0' + number / 10 % 10);
    message[18] = static_cast<char>('0' + number % 10);
    say(message);
    ExitProcess(number);
}

bool same(const char* text, const char* expected) {
    for (; *text == *expected; ++text, ++expected) {
        if (*text == '\0') return true;
    }
    return false;
}

// The calls through which the compiler must keep to the convention: not inlined, so each
// call site passes its own arguments and reads its own result.
__declspec(noinline) bool gatheredText(const TavrolinModule& module, int count, const char* expected) {
    const char* text = module.gatherStuff(count, stuffPath);
    const bool good = text != nullptr && same(text, expected);
    tavrolin_free_text(&module, text);
    return good;
}

__declspec(noinline) bool gatheredNumber(const TavrolinModule& module, int count, float expected) {
    return module.gatherStats(count, statsPath) == expected;
}

}  // namespace

extern "C" [[noreturn]] void __cdecl hostMain() {
    DeleteFileA(stuffPath);
    DeleteFileA(statsPath);

    TavrolinModule module;
    char error[TAVROLIN_ERROR_SIZE];
    if (!tavrolin_open(&module, "Tavrolin.dll", error, sizeof error)) {
        say(error);
        say("\n");
        check(false, 1);
    }
    check(module.recordTerminator[0] == '\n' && module.recordTerminator[1] == '\0', 10);

    char alpha[] = "alpha";
    char beta[] = "beta, with 100% of its text";
    module.storeStuff(alpha, stuffPath);
    module.storeStuff(beta, stuffPath);
    check(gatheredText(module, 1, "alpha"), 20);
    check(gatheredText(module, 2, "beta, with 100% of its text"), 21);
    check(gatheredText(module, 3, ""), 22);
    check(gatheredText(module, 0, ""), 23);

    check(gatheredNumber(module, 1, -1.0f), 30);
    module.storeStats(2.5f, statsPath);
    module.storeStats(-1.0f, statsPath);  // empties the file
    module.storeStats(1234.5f, statsPath);
    module.storeStats(-0.125f, statsPath);
    check(gatheredNumber(module, 1, 1234.5f), 31);
    check(gatheredNumber(module, 2, -0.125f), 32);
    check(gatheredNumber(module, 0, -1.0f), 33);

    tavrolin_close(&module);
    check(module.handle == nullptr && module.gatherStuff == nullptr, 40);
    DeleteFileA(stuffPath);
    DeleteFileA(statsPath);
    ExitProcess(0);
}
