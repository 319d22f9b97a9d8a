// SPDX-License-Identifier: MIT
// Random operations through a module, for two builds of it to be held against each other:
// tavrolin_random_operations MODULE SEED COUNT FOLDER performs COUNT operations chosen from
// SEED on a few files in FOLDER (stores of any float bit pattern and of texts with line ends,
// 0x1A and bytes above 0x7F, resets, hand-written soups of the bytes the readers decide on,
// gathers at counts from negative to past the end) and prints every gather's result, a
// number as its bit pattern, a text as hexadecimal bytes. The same SEED gives the same
// operations on every machine (std::mt19937's sequence is fixed; no distribution is used),
// so the printed results and the files' bytes of two builds are the same where they agree.
#include "tavrolin_loader.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Run {
    TavrolinModule module;
    std::mt19937 random;
    std::string folder;

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); }

    // Three files of each kind; only the last ever holds 0x1A, which ends its readable text,
    // so that the others are read to their ends however long they grow.
    int file() { return static_cast<int>(below(3)); }
    std::string path(bool stats, int file) { return folder + (stats ? "/stats-" : "/stuff-") + std::to_string(file); }

    // Any bit pattern, a short decimal, or now and then -1 (a reset).
    float value() {
        const std::uint32_t kind = below(64);
        if (kind == 0) return -1.0f;
        if (kind < 16) return static_cast<float>(static_cast<int>(below(2001)) - 1000) / 8.0f;
        return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    }

    // A byte of those that decide the reads; 0x1A rarely, and only where it may end the text.
    char byte(const char* bytes, std::size_t size, bool mayEnd) {
        if (mayEnd && below(2000) == 0) return '\x1A';
        return bytes[below(static_cast<std::uint32_t>(size))];
    }

    // Text up to past a line read's 99 characters.
    std::string text(bool mayEnd) {
        static constexpr char bytes[] = "ab 9\t\r\n\n\x7F\x80\xFF.-e";
        std::string made;
        const std::uint32_t length = below(4) == 0 ? below(300) : below(20);
        for (std::uint32_t i = 0; i < length; ++i) made += byte(bytes, sizeof bytes - 1, mayEnd);
        return made;
    }

    // What a person or another program might leave: runs of number characters, whitespace,
    // line ends and other bytes, now and then across a 64 KiB block.
    void soup(const std::string& path, bool mayEnd) {
        static constexpr char bytes[] = "0123456789+-.eE \t\v\f\r\n\r\nx";
        std::string made;
        const std::uint32_t size = below(16) == 0 ? 60'000 + below(80'000) : below(2'000);
        while (made.size() < size) {
            // One draw after the other: the order of a call's arguments is the compiler's.
            const std::uint32_t run = 1 + (below(4) == 0 ? below(40) : 0);
            made.append(run, byte(bytes, sizeof bytes - 1, mayEnd));
        }
        if (std::FILE* out = std::fopen(path.c_str(), "ab")) {
            std::fwrite(made.data(), 1, made.size(), out);
            std::fclose(out);
        }
    }

    int count() {
        switch (below(10)) {
        case 0: return -static_cast<int>(below(3));
        case 1: return INT_MAX;
        case 2: return static_cast<int>(below(20'000));
        default: return 1 + static_cast<int>(below(40));
        }
    }

    void step(long n) {
        const std::uint32_t operation = below(12);
        const bool stats = operation < 3 || operation == 6 || operation == 7 || operation == 8;
        const int which = file();
        std::string at = path(stats, which);
        const char* name = at.c_str() + folder.size() + 1;
        if (operation < 3) {
            module.storeStats(value(), at.data());
        } else if (operation < 6) {
            std::string line = text(which == 2);
            module.storeStuff(line.data(), at.data());
        } else if (operation == 6 || operation == 9) {
            soup(at, which == 2);
        } else if (stats) {
            const int reads = count();
            const float got = module.gatherStats(reads, at.data());
            std::printf("%ld %s %d %08x\n", n, name, reads, static_cast<unsigned>(std::bit_cast<std::uint32_t>(got)));
        } else {
            const int reads = count();
            const char* got = module.gatherStuff(reads, at.data());
            std::printf("%ld %s %d ", n, name, reads);
            for (const char* c = got; *c != '\0'; ++c) std::printf("%02x", static_cast<unsigned char>(*c));
            std::putchar('\n');
            tavrolin_free_text(&module, got);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: tavrolin_random_operations MODULE SEED COUNT FOLDER\n", stderr);
        return 2;
    }
    Run run;
    char error[TAVROLIN_ERROR_SIZE];
    if (!tavrolin_open(&run.module, argv[1], error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    run.random.seed(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    run.folder = argv[4];
    const long steps = std::strtol(argv[3], nullptr, 10);
    for (long n = 0; n < steps; ++n) run.step(n);
    tavrolin_close(&run.module);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
