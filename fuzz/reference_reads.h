// The reference reader's results for every count of a fuzz input, in one pass. Built apart
// and without coverage feedback: the fuzzer steers by the library's code, not the oracle's.
#ifndef TAVROLIN_FUZZ_REFERENCE_READS_H
#define TAVROLIN_FUZZ_REFERENCE_READS_H

#include <string>
#include <vector>

namespace tavrolin::fuzz {

// Entry count - 1 holds what gatherStuff and gatherStats with that count return, for counts
// from 1 up to last; the entries stop where every later read fails, as the results then stay.
struct ReferenceReads {
    std::vector<std::string> lines;
    std::vector<float> values;
};

ReferenceReads referenceReads(const std::string& bytes, int last);

}  // namespace tavrolin::fuzz

#endif
