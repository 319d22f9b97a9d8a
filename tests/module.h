// The module under test, loaded by path and reached through its exported names, as a host
// reaches it.
#ifndef TAVROLIN_TEST_MODULE_H
#define TAVROLIN_TEST_MODULE_H

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace tavrolin::test {

class Module {
public:
    using StoreStats = void (*)(float, char*);
    using StoreStuff = void (*)(char*, char*);
    using GatherStats = float (*)(int, char*);
    using GatherStuff = const char* (*)(int, char*);

    explicit Module(const char* path = TAVROLIN_MODULE_PATH) : handle_(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << ::dlerror();
            return;
        }
        storeStats_ = reinterpret_cast<StoreStats>(find("_ZN7DllLink10storeStatsEfPc"));
        storeStuff_ = reinterpret_cast<StoreStuff>(find("_ZN7DllLink10storeStuffEPcS0_"));
        gatherStats_ = reinterpret_cast<GatherStats>(find("_ZN7DllLink11gatherStatsEiPc"));
        gatherStuff_ = reinterpret_cast<GatherStuff>(find("_ZN7DllLink11gatherStuffEiPc"));
        recordTerminator_ = static_cast<const char*>(find("recordTerminator"));
    }
    ~Module() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return gatherStuff_ != nullptr; }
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

private:
    void* find(const char* name) const {
        void* symbol = ::dlsym(handle_, name);
        if (symbol == nullptr) ADD_FAILURE() << "the module has no symbol " << name;
        return symbol;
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
