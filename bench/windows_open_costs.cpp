// SPDX-License-Identifier: MIT
// What a read's device check costs on Windows: the time of the file layer's read open (and
// close) of a small file by an ordinary path, which asks nothing more, and by the same file's
// \\?\ path, which asks GetFileType; GetFileType alone on an open handle; a whole
// gatherStuff(1) of that file through the DLL, for scale; and the lookup of msvcrt's free
// that the loader header's tavrolin_free_text makes on every call. Prints the median of 15
// runs of each, in nanoseconds per call.
//
//   tavrolin_open_costs [ITERATIONS]      (beside Tavrolin.dll; default 20000)
#include "platform.h"
#include "tavrolin_loader.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tavrolin::platform::closeFile;
using tavrolin::platform::FileHandle;
using tavrolin::platform::noFile;
using tavrolin::platform::OpenMode;
using tavrolin::platform::openFile;

double now() {
    static const double tick = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return 1e9 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER count;
    ::QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * tick;
}

// The median over 15 runs of the time per call of body, run iterations times a run.
template <typename Body>
double median(int iterations, Body body) {
    std::vector<double> runs;
    for (int run = 0; run < 15; ++run) {
        const double start = now();
        for (int i = 0; i < iterations; ++i) body();
        runs.push_back((now() - start) / iterations);
    }
    std::nth_element(runs.begin(), runs.begin() + 7, runs.end());
    return runs[7];
}

bool openAndClose(const std::string& path) {
    const FileHandle file = openFile(path.c_str(), OpenMode::read);
    if (file == noFile) return false;
    closeFile(file);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
    const std::string path = std::filesystem::absolute("open_costs.log").string();
    std::ofstream(path, std::ios::binary) << "first line\r\nsecond line\r\n";
    const std::string devicePath = "\\\\?\\" + path;
    if (!openAndClose(path) || !openAndClose(devicePath)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }

    using GatherStuff = const char*(__cdecl*)(int, char*);
    const HMODULE dll = ::LoadLibraryA("Tavrolin.dll");
    const FARPROC found = dll != nullptr ? ::GetProcAddress(dll, sizeof(void*) == 8
                                                                     ? "?gatherStuff@DllLink@@CAPEBDHPEAD@Z"
                                                                     : "?gatherStuff@DllLink@@CAPBDHPAD@Z")
                                         : nullptr;
    if (found == nullptr) {
        std::fprintf(stderr, "cannot load Tavrolin.dll\n");
        return 1;
    }
    const auto gatherStuff = reinterpret_cast<GatherStuff>(reinterpret_cast<void*>(found));

    const double plain = median(iterations, [&] { openAndClose(path); });
    const double device = median(iterations, [&] { openAndClose(devicePath); });
    const HANDLE open = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    volatile DWORD sink = 0;
    const double type = median(iterations, [&] { sink = sink + ::GetFileType(open); });
    ::CloseHandle(open);
    const double gather = median(iterations, [&] {
        std::free(const_cast<char*>(gatherStuff(1, const_cast<char*>(path.c_str()))));
    });
    volatile TavrolinFree release = nullptr;
    const double lookup = median(iterations, [&] { release = tavrolin_loader_free_(); });

    std::printf("read open and close, ordinary path:    %8.0f ns\n", plain);
    std::printf("read open and close, \\\\?\\ path:        %8.0f ns\n", device);
    std::printf("GetFileType on an open handle:         %8.0f ns\n", type);
    std::printf("gatherStuff(1) of a two-line file:     %8.0f ns\n", gather);
    std::printf("the check's share of that gather:      %8.1f %%\n", 100.0 * type / gather);
    std::printf("tavrolin_free_text's lookup of free:   %8.0f ns\n", lookup);
    ::FreeLibrary(dll);
    std::filesystem::remove(path);
    return 0;
}
