// SPDX-License-Identifier: MIT
// Every gather of a file through the module, for the tool test to hold the tool's lists
// against: tavrolin_gather_every stuff|stats LAST PATH [LAST PATH]... prints, for each PATH,
// what the gather returns for every count from 1 to LAST and then for INT_MAX, one line each,
// "COUNT<tab>RESULT", a text as it is, a number in the library's number text. The module is
// the one that TAVROLIN_MODULE names.
#include "number_text.h"
#include "tavrolin_loader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

namespace {

void put(int count, const char* text, std::size_t size) {
    std::printf("%d\t", count);
    std::fwrite(text, 1, size, stdout);
    std::putchar('\n');
}

void gather(const TavrolinModule& module, bool stuff, int count, char* path) {
    if (stuff) {
        const char* text = module.gatherStuff(count, path);
        put(count, text, std::strlen(text));
        tavrolin_free_text(&module, text);
    } else {
        char text[tavrolin::maxNumberText];
        put(count, text, tavrolin::writeNumberText(module.gatherStats(count, path), text));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0 || (std::strcmp(argv[1], "stuff") != 0 && std::strcmp(argv[1], "stats") != 0)) {
        std::fputs("usage: tavrolin_gather_every stuff|stats LAST PATH [LAST PATH]...\n", stderr);
        return 2;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);  // a line feed ends each line, as on POSIX
#endif
    TavrolinModule module;
    char error[TAVROLIN_ERROR_SIZE];
    if (!tavrolin_open(&module, std::getenv("TAVROLIN_MODULE"), error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    const bool stuff = argv[1][2] == 'u';
    for (int i = 2; i < argc; i += 2) {
        const int last = std::atoi(argv[i]);
        for (int count = 1; count <= last; ++count) gather(module, stuff, count, argv[i + 1]);
        gather(module, stuff, INT_MAX, argv[i + 1]);
    }
    tavrolin_close(&module);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "cannot write the gathers: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
