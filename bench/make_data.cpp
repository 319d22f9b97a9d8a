// SPDX-License-Identifier: MIT
// Writes the benchmark's data for the comparison script (bench/compare.py):
//   tavrolin_bench_data_maker stuff|stats SIZE PATH
// writes the stuff or stats records that fit SIZE bytes to PATH, and prints how many records
// it wrote and the last one, on two lines.
#include "bench_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    using namespace tavrolin::bench;
    if (argc != 4 || (std::strcmp(argv[1], "stuff") != 0 && std::strcmp(argv[1], "stats") != 0)) {
        std::fputs("usage: tavrolin_bench_data_maker stuff|stats SIZE PATH\n", stderr);
        return 2;
    }
    const auto size = std::strtoull(argv[2], nullptr, 10);
    const Records records = std::strcmp(argv[1], "stuff") == 0 ? stuffRecords(size) : statsRecords(size);
    if (!writeFile(argv[3], records.text)) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%llu\n%s\n", static_cast<unsigned long long>(records.count), records.lastRecord.c_str());
    return 0;
}
