#include "reference_reads.h"

#include "reference_reader.h"

#include <utility>

namespace tavrolin::fuzz {

ReferenceReads referenceReads(const std::string& bytes, int last) {
    ReferenceReads expected;
    reference::Reader lineFile(bytes), numberFile(bytes);
    std::string token;
    for (int count = 1; count <= last; ++count) {
        std::string line = reference::readLine(lineFile);
        if (lineFile.state == reference::State::failed) line.clear();
        expected.lines.push_back(std::move(line));
        if (const std::string read = reference::readToken(numberFile); !read.empty()) token = read;
        expected.values.push_back(token.empty() ? -1.0f : numberValue(token));
        // From here on every read fails and takes nothing: the results stay.
        if (lineFile.state == reference::State::failed && numberFile.state == reference::State::failed) break;
    }
    return expected;
}

}  // namespace tavrolin::fuzz
