/* An example host: loads the Tavrolin module at run time, looks its five symbols up by name
 * and performs the one operation named on its command line.
 *
 *   tavrolin_host store-stuff TEXT PATH     tavrolin_host gather-stuff COUNT PATH
 *   tavrolin_host store-stats VALUE PATH    tavrolin_host gather-stats COUNT PATH
 *
 * The module is the file named by TAVROLIN_MODULE, or libTavrolin.so found by the loader. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*StoreStats)(float value, char* path);
typedef void (*StoreStuff)(char* text, char* path);
typedef float (*GatherStats)(int count, char* path);
typedef const char* (*GatherStuff)(int count, char* path);

static void* find(void* module, const char* name) {
    void* symbol = dlsym(module, name);
    if (symbol == NULL) {
        fprintf(stderr, "tavrolin_host: the module has no symbol %s\n", name);
        exit(1);
    }
    return symbol;
}

static int usage(void) {
    fputs("usage: tavrolin_host store-stuff TEXT PATH | gather-stuff COUNT PATH\n"
          "                     | store-stats VALUE PATH | gather-stats COUNT PATH\n",
          stderr);
    return 2;
}

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const char* name = getenv("TAVROLIN_MODULE");
    if (name == NULL || *name == '\0') name = "libTavrolin.so";
    void* module = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "tavrolin_host: cannot load %s: %s\n", name, dlerror());
        return 1;
    }

    const char* operation = argv[1];
    char* argument = argv[2];
    char* path = argv[3];
    int status = 0;
    if (strcmp(operation, "store-stuff") == 0) {
        ((StoreStuff)find(module, "_ZN7DllLink10storeStuffEPcS0_"))(argument, path);
    } else if (strcmp(operation, "gather-stuff") == 0) {
        const char* terminator = (const char*)find(module, "recordTerminator");
        const char* text = ((GatherStuff)find(module, "_ZN7DllLink11gatherStuffEiPc"))(atoi(argument), path);
        printf("%s\n", text);
        /* The block is the host's to free, unless the module had none to give: then the text
         * is the terminator's own zero byte. */
        if (text != terminator + 1) free((void*)text);
    } else if (strcmp(operation, "store-stats") == 0) {
        ((StoreStats)find(module, "_ZN7DllLink10storeStatsEfPc"))(strtof(argument, NULL), path);
    } else if (strcmp(operation, "gather-stats") == 0) {
        printf("%g\n", ((GatherStats)find(module, "_ZN7DllLink11gatherStatsEiPc"))(atoi(argument), path));
    } else {
        status = usage();
    }
    dlclose(module);
    return status;
}
