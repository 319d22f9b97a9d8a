// SPDX-License-Identifier: MIT
// A text to storeStuff and a float to storeStats, through the records code: the file must hold
// what the writing rules say, and the gathers must read the records back.
//
// Input: a flags byte, a float (4 bytes, its bit pattern), then the text (up to a zero byte,
// as a host's text ends there).
//   flags bit 0: map each text byte onto a soup of LF, CR, 0x1A and letters;
//   flags bit 1: the file already holds a record, which must stay as it was.
#include "memory_file.h"
#include "reference_number_text.h"
#include "reference_reader.h"
#include "stats_log.h"
#include "stuff_log.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tavrolin;

constexpr char soup[] = "\n\n\n\r\r\x1A" "ab";

// The stored form, character by character: each LF as CR LF, 0x1A dropped, then CR LF.
std::string storedForm(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += "\r\n";
        else if (c != '\x1A') out += c;
    }
    return out + "\r\n";
}

// What the line reads of a stored text give, from the text alone: each of its lines (0x1A
// dropped) in reads of 99 characters, and an empty read after a line whose length is a
// nonzero multiple of 99 (or for an empty line).
std::vector<std::string> linesRead(const std::string& text) {
    std::vector<std::string> reads;
    std::string line;
    auto endLine = [&] {
        std::size_t at = 0;
        for (; line.size() - at >= 99; at += 99) reads.push_back(line.substr(at, 99));
        reads.push_back(line.substr(at));
        line.clear();
    };
    for (const char c : text) {
        if (c == '\n') endLine();
        else if (c != '\x1A') line += c;
    }
    endLine();
    return reads;
}

std::string gathered(int count, const char* path) {
    const char* block = stuff::gather(count, path);
    if (block == nullptr) fuzz::finding("no result block");
    std::string text(block);
    std::free(const_cast<char*>(block));
    return text;
}

void checkStuff(const fuzz::MemoryFile& file, const std::string& text, bool earlier) {
    const std::string before = earlier ? "earlier\r\n" : "";
    file.set(before);
    stuff::store(text.c_str(), file.path());
    const std::string bytes = file.bytes();
    if (bytes != before + storedForm(text)) {
        fuzz::finding("storeStuff(\"" + fuzz::shown(text) + "\") left \"" + fuzz::shown(bytes) + "\"");
    }
    std::vector<std::string> reads = linesRead(text);
    if (earlier) reads.insert(reads.begin(), "earlier");
    reads.push_back("");  // past the end
    const auto total = static_cast<int>(reads.size());
    for (int count = 1; count <= total; ++count) {
        // The first reads, and the last few: every count would take quadratic time.
        if (count > 24 && count < total - 3) continue;
        const std::string got = gathered(count, file.path());
        const std::string& wanted = reads[static_cast<std::size_t>(count - 1)];
        if (got != wanted) {
            fuzz::finding("gatherStuff(" + std::to_string(count) + ") after storeStuff(\"" + fuzz::shown(text) +
                          "\") gave \"" + fuzz::shown(got) + "\" instead of \"" + fuzz::shown(wanted) + "\"");
        }
    }
}

void checkStats(const fuzz::MemoryFile& file, float value, bool earlier) {
    const std::string before = earlier ? "1\r\n" : "";
    file.set(before);
    stats::store(value, file.path());
    const bool reset = std::bit_cast<std::uint32_t>(value) == 0xBF80'0000u;
    const std::string wanted = reset ? "" : before + reference::numberText(value) + "\r\n";
    const std::string bytes = file.bytes();
    if (bytes != wanted) {
        fuzz::finding("storeStats(bits " + std::to_string(std::bit_cast<std::uint32_t>(value)) + ") left \"" +
                      fuzz::shown(bytes) + "\" instead of \"" + fuzz::shown(wanted) + "\"");
    }
    const int count = earlier ? 2 : 1;
    const float got = stats::gather(count, file.path());
    const float expected = reference::gatherStats(wanted, count);
    if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(expected) || (reset && expected != -1.0f)) {
        fuzz::finding("gatherStats after storeStats(\"" + fuzz::shown(wanted) + "\") gave " + std::to_string(got));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::MemoryFile file;
    if (size < 5) return -1;
    const std::uint8_t flags = data[0];
    std::uint32_t bits;
    std::memcpy(&bits, data + 1, sizeof bits);
    std::string text;
    for (std::size_t i = 5; i < size && data[i] != 0; ++i) {
        text += (flags & 1) ? soup[data[i] % (sizeof soup - 1)] : static_cast<char>(data[i]);
    }
    checkStuff(file, text, (flags & 2) != 0);
    checkStats(file, std::bit_cast<float>(bits), (flags & 2) != 0);
    return 0;
}
