// SPDX-License-Identifier: MIT
// Whether the test program runs under an emulator, as the arm64 build's tests run under
// qemu-user, many times slower than on the machine itself: CTest says so in TAVROLIN_EMULATED.
// The tests whose strength is in volume (many calls, many records) do less of it there; what
// each of them checks stays the same.
#ifndef TAVROLIN_TEST_EMULATOR_H
#define TAVROLIN_TEST_EMULATOR_H

#include <cstdlib>

namespace tavrolin::test {

inline bool underEmulator() {
    return std::getenv("TAVROLIN_EMULATED") != nullptr;
}

}  // namespace tavrolin::test

#endif
