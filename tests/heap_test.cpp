// SPDX-License-Identifier: MIT
// The operations on a heap that has nothing left to give: no crash, and the same files.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVROLIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAVROLIN_SANITIZED 1
#endif
#endif

namespace tavrolin::test {
namespace {

#ifdef TAVROLIN_SANITIZED
TEST(Heap, ExhaustedHeapLeavesEveryCallWorking) {
    GTEST_SKIP() << "a sanitizer's allocator cannot be exhausted this way";
}
#else
struct Files {
    std::string stuff, stats;
};

#if !defined(_WIN64)
// The blocks that exhaustHeap took, in a chain that the compiler cannot prove unused.
void* volatile heapChain = nullptr;

// Takes every block the heap can give, largest first, and keeps them in heapChain.
void exhaustHeap() {
    for (std::size_t size = std::size_t{1} << 24; size >= sizeof(void*); size /= 2) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = heapChain;
            heapChain = block;
        }
    }
}
#endif

#if defined(_WIN64)
// A 64-bit process cannot have its heap exhausted here: taking every block would commit
// more memory than the machine has, and reserving the address space first costs Wine a byte
// of memory for every page reserved. Instead, for the length of check, the DLL's own import
// of msvcrt's malloc points at a malloc that has no block to give.
void* __cdecl noBlock(std::size_t) {
    return nullptr;
}

// The slot of module's import address table through which it calls name in msvcrt.dll.
void** msvcrtImport(void* module, const char* name) {
    auto* const base = static_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name != 0;
         ++dll) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "msvcrt.dll") != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::string(reinterpret_cast<const char*>(byName->Name)) == name) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

// Returns 0 when check held, 2 when the DLL's malloc could not be replaced.
int withoutHeap(bool (*check)(const Module&, const Files&), const Module& lib, const Files& files) {
    void** const slot = msvcrtImport(lib.handle(), "malloc");
    DWORD protection = 0;
    if (slot == nullptr || !::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return 2;
    void* const original = *slot;
    *slot = reinterpret_cast<void*>(&noBlock);
    const bool good = check(lib, files);
    *slot = original;
    ::VirtualProtect(slot, sizeof *slot, protection, &protection);
    return good ? 0 : 1;
}

bool exitedWell(int status) { return status == 0; }
#elif defined(_WIN32)
// Windows has no fork: check runs in this process with the heap exhausted, and the heap gets
// its blocks back afterwards. The system's own calls (CreateFileA) keep working meanwhile
// from the process heap, apart from the C runtime's. Returns 0 when check held.
int withoutHeap(bool (*check)(const Module&, const Files&), const Module& lib, const Files& files) {
    exhaustHeap();
    const bool good = check(lib, files);
    while (void* block = heapChain) {
        heapChain = *static_cast<void**>(block);
        std::free(block);
    }
    return good ? 0 : 1;
}

bool exitedWell(int status) { return status == 0; }
#else
// The exit status of a child that finds its address-space limit not in force.
constexpr int limitNotHeld = 77;

// The exit status of a child process that runs check with the heap exhausted. Everything
// check needs is allocated before.
int withoutHeap(bool (*check)(const Module&, const Files&), const Module& lib, const Files& files) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 256u << 20;  // well above what the process holds, far below the machine
        ::setrlimit(RLIMIT_AS, &limit);
        // An emulator (qemu-user) keeps the limit from itself, and so from the program: the
        // heap would grow until the machine has no memory left.
        rlimit held{};
        if (::getrlimit(RLIMIT_AS, &held) != 0 || held.rlim_cur != limit.rlim_cur) ::_exit(limitNotHeld);
        exhaustHeap();
        ::_exit(check(lib, files) ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
#endif

// A long record with line feeds and 0x1A bytes, some at the edges of the pieces that a store
// without a heap block writes, and its stored form.
struct LongRecord {
    static constexpr std::size_t size = 100000;
    char text[size + 1] = {};
    std::string stored;
    LongRecord() {
        for (std::size_t i = 0; i < size; ++i) {
            text[i] = i % 1000 == 999 || i % 2047 == 2046 ? '\n' : i % 777 == 0 || i % 2047 == 0 ? '\x1a'
                                                                                   : static_cast<char>('a' + i % 26);
            if (text[i] == '\n') stored += '\r';
            if (text[i] != '\x1a') stored += text[i];
        }
        stored += "\r\n";
    }
};
LongRecord longRecord;

TEST(Heap, ExhaustedHeapLeavesEveryCallWorking) {
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    TempDir dir;
    std::string stats;
    for (int i = 0; i < 1000; ++i) stats += std::to_string(i) + ".5\r\n";
    const Files files{dir.file("stuff.log"), dir.file("stats.log")};
    writeBytes(files.stats, stats);
    const std::string lines = std::string(5000, 'x') + "\r\nlast\r\n";
    writeBytes(files.stuff, lines);

    const auto check = [](const Module& module, const Files& paths) {
        // gatherStuff has no block to return: the read-only empty text, never null.
        const char* text = module.rawGatherStuff()(52, const_cast<char*>(paths.stuff.c_str()));
        if (text != module.recordTerminator() + 1) return false;
        // A record too long for the stack still lands, in pieces; so does a short one; the
        // reads work from a small buffer on the stack.
        module.rawStoreStuff()(longRecord.text, const_cast<char*>(paths.stuff.c_str()));
        module.rawStoreStuff()(const_cast<char*>("short"), const_cast<char*>(paths.stuff.c_str()));
        module.storeStats(7.25f, paths.stats);
        return module.gatherStats(1001, paths.stats) == 7.25f && module.gatherStats(900, paths.stats) == 899.5f;
    };
    const int status = withoutHeap(check, lib, files);
#if !defined(_WIN32)
    if (WIFEXITED(status) && WEXITSTATUS(status) == limitNotHeld) {
        GTEST_SKIP() << "the address-space limit does not hold here (an emulator), so the heap cannot be exhausted";
    }
#endif
    EXPECT_TRUE(exitedWell(status)) << "status " << status;
    EXPECT_TRUE(readBytes(files.stuff) == lines + longRecord.stored + "short\r\n");
    EXPECT_EQ(lib.gatherStuff(52, files.stuff), "last");
}
#endif

}  // namespace
}  // namespace tavrolin::test
