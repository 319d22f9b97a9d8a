// SPDX-License-Identifier: MIT
#include "reference_reads.h"

namespace tavrolin::fuzz {

// Forwards both arguments unchanged, so gathersUpTo itself must handle zero, negative and INT_MAX
// counts.
reference::Gathers referenceReads(const std::string& bytes, int last) { return reference::gathersUpTo(bytes, last); }

}  // namespace tavrolin::fuzz
