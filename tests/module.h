// SPDX-License-Identifier: MIT
// The module under test, loaded by path and reached through its exported names, as a host
// reaches it.
#ifndef TAVROLIN_TEST_MODULE_H
#define TAVROLIN_TEST_MODULE_H

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include "windows_system.h"
#else
#  include <dlfcn.h>
#endif

#include <cstdlib>
#include <string>

namespace tavrolin::test {

#if defined(_WIN64)
// The names that the Windows C++ compiler gives the operations on x64 (Tavrolin64.def).
#  define TAVROLIN_CALL
inline constexpr const char* exportNames[] = {
    "?storeStats@DllLink@@CAXMPEAD@Z", "?storeStuff@DllLink@@CAXPEAD0@Z",
    "?gatherStats@DllLink@@CAMHPEAD@Z", "?gatherStuff@DllLink@@CAPEBDHPEAD@Z", "recordTerminator"};
#elif defined(_WIN32)
// The operations are __cdecl, the names those of the Windows C++ compiler (Tavrolin.def).
#  define TAVROLIN_CALL __cdecl
inline constexpr const char* exportNames[] = {
    "?storeStats@DllLink@@CAXMPAD@Z", "?storeStuff@DllLink@@CAXPAD0@Z",
    "?gatherStats@DllLink@@CAMHPAD@Z", "?gatherStuff@DllLink@@CAPBDHPAD@Z", "recordTerminator"};
#else
#  define TAVROLIN_CALL
inline constexpr const char* exportNames[] = {
    "_ZN7DllLink10storeStatsEfPc", "_ZN7DllLink10storeStuffEPcS0_",
    "_ZN7DllLink11gatherStatsEiPc", "_ZN7DllLink11gatherStuffEiPc", "recordTerminator"};
#endif

class Module {
public:
    using StoreStats = void(TAVROLIN_CALL*)(float, char*);
    using StoreStuff = void(TAVROLIN_CALL*)(char*, char*);
    using GatherStats = float(TAVROLIN_CALL*)(int, char*);
    using GatherStuff = const char*(TAVROLIN_CALL*)(int, char*);

    explicit Module(const char* path = TAVROLIN_MODULE_PATH) : handle_(load(path)) {
        if (handle_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << loadError();
            return;
        }
        storeStats_ = reinterpret_cast<StoreStats>(find(exportNames[0]));
        storeStuff_ = reinterpret_cast<StoreStuff>(find(exportNames[1]));
        gatherStats_ = reinterpret_cast<GatherStats>(find(exportNames[2]));
        gatherStuff_ = reinterpret_cast<GatherStuff>(find(exportNames[3]));
        recordTerminator_ = static_cast<const char*>(find(exportNames[4]));
    }
    ~Module() {
        if (handle_ != nullptr) unload(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return gatherStuff_ != nullptr; }
    void* handle() const { return handle_; }
    const char* recordTerminator() const { return recordTerminator_; }

    void storeStats(float value, const std::string& path) const { storeStats_(value, chars(path)); }
    void storeStuff(const std::string& text, const std::string& path) const {
        storeStuff_(chars(text), chars(path));
    }
    float gatherStats(int count, const std::string& path) const { return gatherStats_(count, chars(path)); }
    // The text of gatherStuff; the block is freed, as a host frees it.
    std::string gatherStuff(int count, const std::string& path) const {
        const char* block = gatherStuff_(count, chars(path));
        std::string text(block);
        if (block != recordTerminator_ + 1) std::free(const_cast<char*>(block));
        return text;
    }
    GatherStuff rawGatherStuff() const { return gatherStuff_; }
    StoreStuff rawStoreStuff() const { return storeStuff_; }
    StoreStats rawStoreStats() const { return storeStats_; }
    GatherStats rawGatherStats() const { return gatherStats_; }

private:
#if defined(_WIN32)
    // LoadLibraryA with a bare file name finds the DLL beside the test program first.
    static void* load(const char* path) { return reinterpret_cast<void*>(::LoadLibraryA(path)); }
    static std::string loadError() { return "error " + std::to_string(::GetLastError()); }
    static void unload(void* handle) { ::FreeLibrary(static_cast<HMODULE>(handle)); }
    void* symbol(const char* name) const {
        return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
    }
#else
    static void* load(const char* path) { return ::dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    static std::string loadError() { return ::dlerror(); }
    static void unload(void* handle) { ::dlclose(handle); }
    void* symbol(const char* name) const { return ::dlsym(handle_, name); }
#endif
    void* find(const char* name) const {
        void* found = symbol(name);
        if (found == nullptr) ADD_FAILURE() << "the module has no symbol " << name;
        return found;
    }
    // The operations take modifiable texts and never write through them.
    static char* chars(const std::string& text) { return const_cast<char*>(text.c_str()); }

    void* handle_;
    StoreStats storeStats_ = nullptr;
    StoreStuff storeStuff_ = nullptr;
    GatherStats gatherStats_ = nullptr;
    GatherStuff gatherStuff_ = nullptr;
    const char* recordTerminator_ = nullptr;
};

// One module for the whole test program, loaded at first use.
inline const Module& module() {
    static const Module loaded;
    return loaded;
}

}  // namespace tavrolin::test

#endif
