// SPDX-License-Identifier: MIT
// placeholder
#include "cli_plot.h"
extern "C" int tavrolin_plot(const char*, const char*) { return 1; }
