// SPDX-License-Identifier: MIT
// Whole-file reads: the reads of a gather of every count at once, each handed on.
#include "whole_reads.h"

#include "gather_reads.h"
#include "line_read.h"
#include "scan/line_scan.h"
#include "number_chars.h"
#include "number_read.h"
#include "scan/number_scan.h"
#include "number_value.h"
#include "record_read.h"
#include "stats_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tavrolin::whole {

namespace {

// A block from malloc that grows by doubling; false when the heap has no room.
template <typename T>
struct Growing {
    T* items = nullptr;
    std::size_t size = 0;
    std::size_t room = 0;

    bool reserve(std::size_t more) noexcept {
        if (room - size >= more) return true;
        std::size_t wanted = room < 256 ? 256 : room;
        while (wanted - size < more) {
            if (wanted > static_cast<std::size_t>(-1) / (2 * sizeof(T))) return false;
            wanted *= 2;
        }
        void* grown = std::realloc(items, wanted * sizeof(T));
        if (grown == nullptr) return false;
        items = static_cast<T*>(grown);
        room = wanted;
        return true;
    }
    bool append(const T* from, std::size_t count) noexcept {
        if (!reserve(count)) return false;
        if (count != 0) std::memcpy(items + size, from, count * sizeof(T));
        size += count;
        return true;
    }
};

// The size of a read's text as gatherStuff returns it: up to its first zero byte.
std::size_t gatheredSize(const char* text, std::size_t length) noexcept {
    const void* zero = std::memchr(text, '\0', length);
    return zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : length;
}

// What a pass keeps of its reads: where they are, the callback, and why it ended.
struct Pass {
    Pass(TavrolinEachRead each, void* context) noexcept : each(each), context(context) {}
    // A pass hands on the bytes of every read that a scan takes, and reads only a file that exists.
    static constexpr bool keepsEveryRead = true;
    static constexpr bool createsNoFile = true;

    TavrolinEachRead each;
    void* context;
    std::uint64_t offset = 0;     // the bytes the reads took so far
    std::uint64_t delivered = 0;  // the reads that delivered so far
    bool failed = false;          // the last read failed
    bool asked = false;           // the callback asked for no more
    bool noMemory = false;

    void hand(TavrolinRead& read) noexcept {
        if (asked || noMemory) return;
        if (each(context, &read) == 0) asked = true;
    }
};

// The line reads of a pass, the gather's line scan in bulk and readLine one at a time.
struct LinePass : Pass {
    using Pass::Pass;
    // A pass asks for every read, so its first read fills the reader's own buffer whatever
    // this is: what a read takes at most.
    static constexpr std::size_t readBytes = lineLimit + 2;
    static BulkReads scan(std::string_view bytes, std::size_t wanted) noexcept { return scanLineReads(bytes, wanted); }

    void keep(std::string_view taken, bool) noexcept {
        if (each == nullptr) {
            offset += taken.size();
            return;
        }
        // Every read of the scan took a line end or lineLimit characters: each is a whole read.
        while (!taken.empty()) {
            const LineReadSpan span = lineReadSpan(taken);
            deliver(taken.data(), span.length, span.taken);
            taken.remove_prefix(span.taken);
        }
    }
    void readOne(RecordReader& file, bool) noexcept {
        char line[lineLimit + 1];
        std::size_t taken;
        const std::size_t length = readLine(file, line, taken);
        failed = file.state() == RecordReader::State::failed;
        if (failed) return;
        if (each == nullptr) offset += taken;
        else deliver(line, length, taken);
    }

    void deliver(const char* text, std::size_t length, std::size_t taken) noexcept {
        ++delivered;
        if (delivery == tavrolin_line_records) {
            if (record.size == 0 && recordReads == 0) {
                recordCount = delivered;
                recordOffset = offset;
            }
            ++recordReads;
            if (!noMemory && !asked && !record.append(text, length)) noMemory = true;
            offset += taken;
            // A read of lineLimit characters never takes its line end: the line goes on.
            if (length < lineLimit) endRecord();
            return;
        }
        const std::size_t size =
            delivery == tavrolin_line_gathered ? gatheredSize(text, length) : length;
        TavrolinRead read{delivered, 1, offset, taken, text, size, 0.0f};
        hand(read);
        offset += taken;
    }
    // Hands on the line that the reads since the last one made.
    void endRecord() noexcept {
        if (recordReads == 0) return;
        TavrolinRead read{recordCount, recordReads, recordOffset, offset - recordOffset, record.items, record.size, 0.0f};
        hand(read);
        record.size = 0;
        recordReads = 0;
    }

    TavrolinLineDelivery delivery = tavrolin_line_reads;
    Growing<char> record;
    std::uint64_t recordCount = 0, recordReads = 0, recordOffset = 0;
};

// The number reads of a pass, the gather's number scan in bulk and readNumber one at a time.
struct NumberPass : Pass {
    using Pass::Pass;
    // As for lines: the first read fills the reader's own buffer; a record takes at most 15.
    static constexpr std::size_t readBytes = 16;
    static BulkReads scan(std::string_view bytes, std::size_t wanted) noexcept { return scanNumberReads(bytes, wanted); }

    void keep(std::string_view taken, bool) noexcept {
        if (each == nullptr) {
            // The scan's reads end with a token, its last: the value every later read leaves.
            std::size_t start = taken.size();
            while (start > 0 && !isTokenSpace(taken[start - 1])) --start;
            lastToken(taken.substr(start));
            offset += taken.size();
            return;
        }
        // Every read of the scan took whitespace and a plain token that whitespace ends.
        while (!taken.empty()) {
            const PlainToken token = plainToken(taken);
            deliver({taken.data() + token.start, token.length}, token.start + token.length);
            taken.remove_prefix(token.start + token.length);
        }
    }
    void readOne(RecordReader& file, bool) noexcept {
        char token[tokenLimit];
        std::size_t taken;
        const std::size_t size = readNumber(file, token, taken);
        if (file.state() != RecordReader::State::failed) {
            deliver({token, size}, taken);
            return;
        }
        failed = true;
        // A read that finds only whitespace up to the end of the text fails for want of text;
        // any other failure is on what it found, where the whitespace ends.
        failedOnText = size != 0 || !file.window(1).empty();
        failedOffset = offset + taken - size;
        failedSize = size;
        if (size != 0) lastToken({token, size});
        offset += taken;
    }

    void deliver(std::string_view token, std::size_t taken) noexcept {
        ++delivered;
        lastToken(token);
        if (each != nullptr) {
            const std::uint64_t start = offset + taken - token.size();
            TavrolinRead read{delivered, 1, start, token.size(), token.data(), token.size(), numberValue(token)};
            hand(read);
        }
        offset += taken;
    }
    void lastToken(std::string_view token) noexcept {
        std::memcpy(last, token.data(), token.size());
        lastSize = token.size();
    }

    bool failedOnText = false;
    std::uint64_t failedOffset = 0;
    std::size_t failedSize = 0;
    char last[tokenLimit] = {};
    std::size_t lastSize = 0;
};

// Runs the pass and says how it ended.
template <typename Reads>
void run(const char* path, std::uint64_t from, Reads& reads, TavrolinReadsEnd& end) noexcept {
    errno = 0;
    reads.offset = from;
    const std::size_t made = gatherReads(path, TAVROLIN_MOST_READS, reads, from);
    const int openError = errno;
    end = TavrolinReadsEnd{};
    end.delivered = made - (reads.failed ? 1 : 0);
    end.offset = reads.offset;
    end.value = stats::resetValue;
    if (made == 0) {
        end.stop = tavrolin_stop_no_file;
        end.error = openError != 0 ? openError : EIO;
    } else if (reads.noMemory) {
        end.stop = tavrolin_stop_no_memory;
    } else if (reads.asked) {
        end.stop = tavrolin_stop_asked;
    } else if (!reads.failed && made == TAVROLIN_MOST_READS) {
        end.stop = tavrolin_stop_most_reads;
    } else {
        end.stop = tavrolin_stop_text_ended;
    }
}

}  // namespace

}  // namespace tavrolin::whole

using namespace tavrolin::whole;

extern "C" void tavrolin_each_line_read(const char* path, TavrolinLineDelivery delivery, TavrolinEachRead each,
                                        void* context, TavrolinReadsEnd* end) {
    tavrolin_each_line_read_from(path, 0, delivery, each, context, end);
}

extern "C" void tavrolin_each_line_read_from(const char* path, std::uint64_t from, TavrolinLineDelivery delivery,
                                             TavrolinEachRead each, void* context, TavrolinReadsEnd* end) {
    LinePass reads(each, context);
    reads.delivery = delivery;
    run(path, from, reads, *end);
    reads.endRecord();
    if (reads.noMemory) end->stop = tavrolin_stop_no_memory;
    else if (reads.asked && end->stop == tavrolin_stop_text_ended) end->stop = tavrolin_stop_asked;
    std::free(reads.record.items);
}

extern "C" void tavrolin_each_number_read(const char* path, TavrolinEachRead each, void* context,
                                          TavrolinReadsEnd* end) {
    tavrolin_each_number_read_from(path, 0, each, context, end);
}

extern "C" void tavrolin_each_number_read_from(const char* path, std::uint64_t from, TavrolinEachRead each,
                                               void* context, TavrolinReadsEnd* end) {
    NumberPass reads(each, context);
    run(path, from, reads, *end);
    if (reads.lastSize != 0) end->value = tavrolin::numberValue({reads.last, reads.lastSize});
    if (reads.failed && reads.failedOnText && end->stop == tavrolin_stop_text_ended) {
        end->stop = tavrolin_stop_failed;
        end->failed_offset = reads.failedOffset;
        end->failed_size = reads.failedSize;
    }
}

namespace {

// The callbacks of the all-at-once passes: each read appended to the blocks.
struct Collected {
    Growing<char> text;
    Growing<std::uint64_t> sizes;
    Growing<float> values;
    std::uint64_t count = 0;
    bool noMemory = false;
};

int collectLine(void* context, const TavrolinRead* read) {
    auto& all = *static_cast<Collected*>(context);
    const std::uint64_t size = read->size;
    if (!all.text.append(read->text, read->size) || !all.sizes.append(&size, 1)) {
        all.noMemory = true;
        return 0;
    }
    ++all.count;
    return 1;
}

int collectNumber(void* context, const TavrolinRead* read) {
    auto& all = *static_cast<Collected*>(context);
    if (!all.values.append(&read->value, 1)) {
        all.noMemory = true;
        return 0;
    }
    ++all.count;
    return 1;
}

void handOver(Collected& collected, TavrolinAllReads& all) noexcept {
    all.text = collected.text.items;
    all.sizes = collected.sizes.items;
    all.values = collected.values.items;
    all.count = collected.count;
    if (collected.noMemory) all.end.stop = tavrolin_stop_no_memory;
}

}  // namespace

extern "C" void tavrolin_all_line_reads(const char* path, TavrolinLineDelivery delivery, TavrolinAllReads* all) {
    Collected collected;
    tavrolin_each_line_read(path, delivery, collectLine, &collected, &all->end);
    handOver(collected, *all);
}

extern "C" void tavrolin_all_number_reads(const char* path, TavrolinAllReads* all) {
    Collected collected;
    tavrolin_each_number_read(path, collectNumber, &collected, &all->end);
    handOver(collected, *all);
}

extern "C" void tavrolin_free_all_reads(TavrolinAllReads* all) {
    std::free(all->text);
    std::free(all->sizes);
    std::free(all->values);
    *all = TavrolinAllReads{};
}

extern "C" int tavrolin_is_reset_value(float value) {
    return tavrolin::stats::isResetValue(value) ? 1 : 0;
}

extern "C" int tavrolin_stored_as_reset_value(float value) {
    return tavrolin::stats::storedAsResetValue(value) ? 1 : 0;
}
