// SPDX-License-Identifier: MIT
// A C++ host of an installed Tavrolin: loads the module, stores a text and a number in the
// folder named on its command line and prints what it gathers back.
#include <DllLink.h>
#include <tavrolin_loader.h>

#include <cstdio>
#include <string>

namespace {

// The operations take modifiable texts and never write through them.
char* chars(const std::string& text) { return const_cast<char*>(text.c_str()); }

// The module, closed when it goes out of scope.
struct Module : TavrolinModule {
    Module() : TavrolinModule{} {}
    ~Module() { tavrolin_close(this); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // A gathered text, copied; the block is released as the loader header says.
    std::string gather(int count, const std::string& path) const {
        const char* block = gatherStuff(count, chars(path));
        std::string text(block);
        tavrolin_free_text(this, block);
        return text;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Module module;
    char error[TAVROLIN_ERROR_SIZE];
    if (!tavrolin_open(&module, TAVROLIN_MODULE_PATH, error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    const std::string stuff = std::string(argv[1]) + "/stuff.log";
    const std::string stats = std::string(argv[1]) + "/stats.log";
    module.storeStuff(chars("hello from C++"), chars(stuff));
    std::printf("%s\n", module.gather(1, stuff).c_str());
    module.storeStats(-1.0f, chars(stats));
    module.storeStats(2.5f, chars(stats));
    std::printf("%.1f\n", static_cast<double>(module.gatherStats(1, chars(stats))));
    return 0;
}
