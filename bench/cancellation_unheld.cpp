// SPDX-License-Identifier: MIT
// The benchmark's second module holds no cancellation, to show what the hold costs each call.
#include "platform.h"

namespace tavrolin::platform {

int holdCancellation() {
    return 0;
}

void restoreCancellation(int) {}

}  // namespace tavrolin::platform
