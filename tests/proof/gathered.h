// SPDX-License-Identifier: MIT
// gatherStuff's text through the records code, for the tests that link it directly.
#ifndef TAVROLIN_TEST_GATHERED_H
#define TAVROLIN_TEST_GATHERED_H

#include "stuff_log.h"

#include <cstdlib>
#include <string>

namespace tavrolin::test {

// The text of stuff::gather(count, path), its block freed.
inline std::string gathered(int count, const std::string& path) {
    const char* block = stuff::gather(count, path.c_str());
    std::string text(block);
    std::free(const_cast<char*>(block));
    return text;
}

}  // namespace tavrolin::test

#endif
