// SPDX-License-Identifier: MIT
// The reference reader's results for every count of a fuzz input, in one pass. Built apart
// and without coverage feedback: the fuzzer steers by the library's code, not the oracle's.
#ifndef TAVROLIN_FUZZ_REFERENCE_READS_H
#define TAVROLIN_FUZZ_REFERENCE_READS_H

#include "reference_reader.h"

#include <string>

namespace tavrolin::fuzz {

reference::Gathers referenceReads(const std::string& bytes, int last);

}  // namespace tavrolin::fuzz

#endif
