// SPDX-License-Identifier: MIT
// The records of a log, by the records code's line read and number read.
#include "cli_records.h"

#include "line_read.h"
#include "number_read.h"
#include "number_value.h"
#include "record_format.h"
#include "record_read.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tavrolin::tool {

namespace {

struct CloseFile {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// Whether the byte at offset of the file at path is 0x1A: the reads learn only that their
// text ended, and the end of the file ends it too.
bool endOfTextAt(const char* path, std::uint64_t offset) {
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path, "rb"));
    if (!file) return false;
#if defined(_WIN32)
    if (_fseeki64(file.get(), static_cast<__int64>(offset), SEEK_SET) != 0) return false;
#else
    if (fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
    return std::fgetc(file.get()) == static_cast<unsigned char>(endOfText);
}

}  // namespace

Reads readRecords(const char* path, Log log, std::uint64_t from, const std::function<bool(const Record&)>& sink) {
    Reads reads;
    RecordReader file(path);
    if (!file.good() || (from > 0 && !file.startAt(from))) {
        reads.stop = Stop::unreadable;
        return reads;
    }
    // Each record waits for the next read, in the other of two buffers: only the last one
    // can have been cut by the end of the file.
    char texts[2][lineLimit + 1 > tokenLimit ? lineLimit + 1 : tokenLimit];
    int current = 0;
    Record held{};
    bool holding = false;
    bool more = true;
    while (more && file.good()) {
        char* const text = texts[current];
        std::size_t size = 0;
        Record record{};
        if (log == Log::stuff) {
            readLine(file, text);
            if (file.state() == RecordReader::State::failed) break;
            size = std::strlen(text);
            record.delivered = true;
        } else {
            size = readNumber(file, text);
            const bool failed = file.state() == RecordReader::State::failed;
            // A failing read stops the reads where it stands, unless it only ran into the end
            // of the file (a token that is still being stored, or none).
            if (failed && (!file.window(1).empty() || size == tokenLimit)) {
                reads.stop = Stop::token;
                reads.at = file.place() - size;
            }
            // A read that takes a token sets the value, even one that fails.
            if (size == 0) break;
            record.value = numberValue({text, size});
            record.delivered = !failed;
            more = !failed;
        }
        // A read that ran into the end of the text may end otherwise once the file grows.
        record.whole = file.good() || !file.window(1).empty() || reads.stop == Stop::token;
        record.end = file.place();
        record.text = std::string_view(text, size);
        if (holding && !sink(held)) return reads;
        held = record;
        holding = true;
        current = 1 - current;
        if (record.delivered) ++reads.delivered;
    }
    if (reads.stop == Stop::end && endOfTextAt(path, file.place())) {
        reads.stop = Stop::endOfText;
        reads.at = file.place();
        // 0x1A ends the text for good: a read that it cut is whole.
        held.whole = true;
    }
    if (holding) sink(held);
    return reads;
}

std::vector<float> readValues(const char* path, Reads& reads) {
    std::vector<float> values;
    reads = readRecords(path, Log::stats, 0, [&](const Record& record) {
        if (record.delivered) values.push_back(record.value);
        return true;
    });
    return values;
}

Finding stopFinding(const char* path, const Reads& reads, Log log) {
    if (reads.stop != Stop::token && reads.stop != Stop::endOfText) return {reads.at, false, ""};
    std::vector<Finding> findings;
    if (checkFindings(path, log == Log::stats ? tavrolin_check_stats : 0, findings))
        for (const Finding& finding : findings)
            if (finding.offset == reads.at) return finding;
    return {reads.at, true, "the reads stop at byte " + std::to_string(reads.at)};
}

std::string whereStopped(const char* path, const Reads& reads, Log log) {
    const Finding finding = stopFinding(path, reads, log);
    if (finding.message.empty()) return "";
    return std::string(path) + ":" + std::to_string(finding.line) + ":" + std::to_string(finding.column) +
           ": warning: " + finding.message;
}

}  // namespace tavrolin::tool
