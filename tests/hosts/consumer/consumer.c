// SPDX-License-Identifier: MIT
/* A C host of an installed Tavrolin, built with pkg-config: loads the module, stores a text
 * and a number in the folder named on its command line and prints what it gathers back. */
#include <tavrolin_loader.h>

#include <stdio.h>

int main(int argc, char** argv) {
    TavrolinModule module;
    char error[TAVROLIN_ERROR_SIZE];
    char stuff[4096];
    char stats[4096];
    const char* text;
    if (argc != 2) return 2;
    snprintf(stuff, sizeof stuff, "%s/stuff.log", argv[1]);
    snprintf(stats, sizeof stats, "%s/stats.log", argv[1]);
    if (!tavrolin_open(&module, TAVROLIN_MODULE_PATH, error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }
    module.storeStuff("hello from C", stuff);
    text = module.gatherStuff(1, stuff);
    printf("%s\n", text);
    tavrolin_free_text(&module, text);
    module.storeStats(-1.0f, stats);
    module.storeStats(2.5f, stats);
    printf("%.1f\n", module.gatherStats(1, stats));
    tavrolin_close(&module);
    return 0;
}
