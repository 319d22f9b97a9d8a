// SPDX-License-Identifier: MIT
// How fast the long gathers of one or more Tavrolin.dll builds are, side by side in one
// process: gatherStuff and gatherStats asked for the last record of a large file (16 MiB of
// lines, 1M numbers as storeStats writes them), the median of 11 runs of each, in GB/s of the
// file, beside the files read with ReadFile alone. Each DLL is loaded from the path given, so that an older build can be timed beside the
// one just built.
//
//   tavrolin_scan_speed DLL [DLL...]      (e.g. Tavrolin.dll old/Tavrolin.dll)
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

double now() {
    static const double tick = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return 1.0 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER count;
    ::QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * tick;
}

template <typename Call>
double medianSeconds(Call call) {
    std::vector<double> times;
    for (int run = 0; run < 11; ++run) {
        const double start = now();
        call();
        times.push_back(now() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Dll {
    const char* (*gatherStuff)(int, char*) = nullptr;
    float (*gatherStats)(int, char*) = nullptr;
};

bool load(const char* path, Dll& dll) {
    const HMODULE module = ::LoadLibraryA(path);
    if (module == nullptr) return false;
    const bool wide = sizeof(void*) == 8;
    dll.gatherStuff = reinterpret_cast<const char* (*)(int, char*)>(reinterpret_cast<void*>(
        ::GetProcAddress(module, wide ? "?gatherStuff@DllLink@@CAPEBDHPEAD@Z" : "?gatherStuff@DllLink@@CAPBDHPAD@Z")));
    dll.gatherStats = reinterpret_cast<float (*)(int, char*)>(reinterpret_cast<void*>(
        ::GetProcAddress(module, wide ? "?gatherStats@DllLink@@CAMHPEAD@Z" : "?gatherStats@DllLink@@CAMHPAD@Z")));
    return dll.gatherStuff != nullptr && dll.gatherStats != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavrolin_scan_speed DLL [DLL...]\n");
        return 2;
    }
    // Lines of 10 to 70 characters, and numbers as storeStats writes them, from a fixed seed.
    std::string stuff, stats;
    int lines = 0, numbers = 0;
    std::srand(18);
    while (stuff.size() < (16u << 20)) {
        stuff.append(10 + std::rand() % 61, static_cast<char>('a' + std::rand() % 26));
        stuff += "\r\n";
        ++lines;
    }
    for (; numbers < (1 << 20); ++numbers) {
        stats += std::to_string(std::rand() % 100000) + "." + std::to_string(std::rand() % 1000) + "\r\n";
    }
    char stuffPath[] = "scan_speed.stuff", statsPath[] = "scan_speed.stats";
    std::ofstream(stuffPath, std::ios::binary) << stuff;
    std::ofstream(statsPath, std::ios::binary) << stats;
    std::printf("%-40s %14s %14s\n", "DLL", "lines GB/s", "numbers GB/s");
    // The floor: the files read with ReadFile in 64 KiB blocks, as the DLL reads them.
    static char buffer[64 * 1024];
    const auto readAll = [&](const char* path) {
        const HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got != 0) {
        }
        ::CloseHandle(file);
    };
    std::printf("%-40s %14.2f %14.2f\n", "ReadFile alone", static_cast<double>(stuff.size()) / medianSeconds([&] { readAll(stuffPath); }) / 1e9,
                static_cast<double>(stats.size()) / medianSeconds([&] { readAll(statsPath); }) / 1e9);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        Dll dll;
        if (!load(argv[i], dll)) {
            std::printf("%-40s cannot be loaded\n", argv[i]);
            status = 1;
            continue;
        }
        const double lineTime = medianSeconds([&] { std::free(const_cast<char*>(dll.gatherStuff(lines, stuffPath))); });
        const double numberTime = medianSeconds([&] { dll.gatherStats(numbers, statsPath); });
        std::printf("%-40s %14.2f %14.2f\n", argv[i], static_cast<double>(stuff.size()) / lineTime / 1e9,
                    static_cast<double>(stats.size()) / numberTime / 1e9);
    }
    std::remove(stuffPath);
    std::remove(statsPath);
    return status;
}
