// SPDX-License-Identifier: MIT
/* An example host: loads the Tavrolin module at run time through the loader header, appends
 * each TEXT to the stuff file at PATH, then prints the file's first lines, one for each TEXT.
 *
 *   tavrolin_host PATH TEXT...
 *
 * The module is the file named by TAVROLIN_MODULE, or TAVROLIN_MODULE_NAME found by the
 * system's loader, which in a build tree looks in the built module's folder (the host's run
 * path). The command-line tool (tools/tavrolin.c) is the complete host. */
#include "tavrolin_loader.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    TavrolinModule module;
    char error[TAVROLIN_ERROR_SIZE];
    const char* name = getenv("TAVROLIN_MODULE");
    int i;
    if (argc < 3) {
        fputs("usage: tavrolin_host PATH TEXT...\n", stderr);
        return 2;
    }
    if (!tavrolin_open(&module, name != NULL && *name != '\0' ? name : NULL, error, sizeof error)) {
        fprintf(stderr, "tavrolin_host: %s\n", error);
        return 1;
    }
    for (i = 2; i < argc; ++i) module.storeStuff(argv[i], argv[1]);
    for (i = 1; i <= argc - 2; ++i) {
        /* The block is the host's to free; tavrolin_free_text knows the one text it must not. */
        const char* text = module.gatherStuff(i, argv[1]);
        printf("%d: %s\n", i, text);
        tavrolin_free_text(&module, text);
    }
    tavrolin_close(&module);
    return 0;
}
