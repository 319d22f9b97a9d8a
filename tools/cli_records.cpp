// SPDX-License-Identifier: MIT
// The records of a log, by the records code's whole-file reads.
#include "cli_records.h"

#include "cli_bytes.h"
#include "cli_lists.h"
#include "line_read.h"
#include "number_read.h"
#include "record_format.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace tavrolin::tool {

namespace {

// Whether the byte at offset of the file at path is 0x1A: a pass learns only that its text
// ended, and the end of the file ends it too (or bytes that landed after the pass).
bool endOfTextAt(const char* path, std::uint64_t offset) {
    return cli::bytesAt(path, offset, 1) == std::string(1, endOfText);
}

// A pass's records, each held until the next one comes, since only the pass's end tells
// whether the last one was cut.
struct Held {
    const std::function<void(const Record&)>& sink;
    Record record{};
    std::string text;
    bool holding = false;

    void hold(const Record& next, std::string_view bytes) {
        if (holding) sink(record);
        text.assign(bytes);
        record = next;
        record.text = text;
        holding = true;
    }
};

int holdLine(void* context, const TavrolinRead* read) {
    auto& held = *static_cast<Held*>(context);
    // As gatherStuff returns it: up to a zero byte.
    const void* zero = std::memchr(read->text, '\0', read->size);
    const std::size_t size = zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - read->text)
                                             : read->size;
    // A read that took no line end and fewer than lineLimit characters met the end of the text.
    const bool open = read->taken == read->size && read->size < lineLimit;
    held.hold({{}, 0.0f, read->offset + read->taken, true, !open}, {read->text, size});
    return 1;
}

int holdNumber(void* context, const TavrolinRead* read) {
    static_cast<Held*>(context)->hold({{}, read->value, read->offset + read->taken, true, true},
                                      {read->text, read->size});
    return 1;
}

}  // namespace

Reads readRecords(const char* path, Log log, std::uint64_t from, std::uint64_t size,
                  const std::function<void(const Record&)>& sink) {
    Reads reads;
    Held held{sink, {}, {}, false};
    if (log == Log::stuff)
        tavrolin_each_line_read_from(path, from, tavrolin_line_reads, holdLine, &held, &reads.pass);
    else
        tavrolin_each_number_read_from(path, from, holdNumber, &held, &reads.pass);
    const TavrolinReadsEnd& end = reads.pass;
    if (end.stop == tavrolin_stop_no_file || end.stop == tavrolin_stop_no_memory) {
        reads.stop = Stop::unreadable;
        return reads;
    }
    if (end.stop == tavrolin_stop_failed) {
        // A token that the file's end cuts (a store under way) may still become a number: one
        // that the reads took up to the end of the bytes that the file had.
        const bool cut = end.failed_size != 0 && end.failed_size < tokenLimit &&
                         end.failed_offset + end.failed_size == end.offset && end.offset >= size;
        if (!cut) {
            reads.stop = Stop::token;
            // A read that takes a token sets the value, even one that fails.
            if (end.failed_size != 0) held.hold({{}, end.value, end.offset, false, true}, "");
        }
    } else if (endOfTextAt(path, end.offset)) {
        reads.stop = Stop::endOfText;
    }
    if (held.holding) {
        // A number that ends where the text ends may go on; 0x1A ends the text for good.
        if (log == Log::stats && held.record.delivered && held.record.end == end.offset) held.record.whole = false;
        if (reads.stop == Stop::endOfText) held.record.whole = true;
        sink(held.record);
    }
    return reads;
}

std::vector<float> readValues(const char* path, Reads& reads) {
    struct Kept {
        std::vector<float> values;
        bool noMemory = false;
    } kept;
    const TavrolinEachRead keep = [](void* context, const TavrolinRead* read) {
        auto& into = *static_cast<Kept*>(context);
        try {
            into.values.push_back(read->value);
            return 1;
        } catch (const std::bad_alloc&) {
            into.noMemory = true;
            return 0;
        }
    };
    tavrolin_each_number_read(path, keep, &kept, &reads.pass);
    if (kept.noMemory) reads.pass.stop = tavrolin_stop_no_memory;
    std::vector<float> values = std::move(kept.values);
    reads.stop = reads.pass.stop == tavrolin_stop_no_file || reads.pass.stop == tavrolin_stop_no_memory ? Stop::unreadable
                 : reads.pass.stop == tavrolin_stop_failed                                             ? Stop::token
                                                                                                       : Stop::end;
    return values;
}

void noteStop(const char* path, const Reads& reads) {
    const cli::StopNote note = cli::stopNote(path, reads.pass);
    if (!note.message.empty()) std::fprintf(stderr, "tavrolin: %s: %s\n", note.where.c_str(), note.message.c_str());
}

}  // namespace tavrolin::tool
