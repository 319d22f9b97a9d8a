// SPDX-License-Identifier: MIT
// The tavrolin tool's lists and counts, by the records code's whole-file reads.
#include "cli_lists.h"

#include "cli_bytes.h"
#include "cli_output.h"
#include "number_text.h"
#include "whole_reads.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using tavrolin::cli::Count;

struct Listed {
    TavrolinListing listing;
    bool output = true;  // the output took every line so far
};

// Prints one read as the listing asks; 0 (no more reads wanted) when the output failed.
int print(void* context, const TavrolinRead* read) {
    auto& listed = *static_cast<Listed*>(context);
    if (listed.listing == tavrolin_numbered) {
        char number[24];
        char* end = std::to_chars(number, number + sizeof number - 1, read->count).ptr;
        *end++ = '\t';
        listed.output = tavrolin_put(number, static_cast<std::size_t>(end - number)) != 0;
    }
    listed.output = listed.output && tavrolin_put_line(read->size != 0 ? read->text : "", read->size) != 0;
    return listed.output ? 1 : 0;
}

int printNumber(void* context, const TavrolinRead* read) {
    char text[tavrolin::maxNumberText];
    TavrolinRead shown = *read;
    shown.text = text;
    shown.size = tavrolin::writeNumberText(read->value, text);
    return print(context, &shown);
}

std::string number(Count value) { return std::to_string(value); }

std::string numberText(float value) {
    char text[tavrolin::maxNumberText];
    return std::string(text, tavrolin::writeNumberText(value, text));
}

// The notes of a list: where the number reads fail, and what a 0x1A hides.
void notes(const char* path, const TavrolinReadsEnd& end) {
    if (end.stop == tavrolin_stop_most_reads) {
        std::fprintf(stderr, "tavrolin: %s: the reads stop after %d, the last COUNT that a gather can ask for\n",
                     path, TAVROLIN_MOST_READS);
        return;
    }
    const bool failed = end.stop == tavrolin_stop_failed;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The reads of a regular file end before its end only where a 0x1A or a failure stops them.
    const bool hidden = !error && std::filesystem::is_regular_file(path, error) && size > end.offset;
    if (!failed && !hidden) return;
    tavrolin::cli::FileBytes bytes;
    tavrolin::cli::Place at{failed ? end.failed_offset : end.offset};
    if (error || !tavrolin::cli::readFileBytes(path, {&at}, failed ? &at.offset : nullptr, bytes)) {
        // A file that cannot be read again (a pipe, a device) has no place to give.
        if (failed)
            std::fprintf(stderr, "tavrolin: %s: number read %llu fails; every later gather-stats returns %s\n",
                         path, static_cast<unsigned long long>(end.delivered + 1), numberText(end.value).c_str());
        return;
    }
    const std::string where = std::string(path) + ":" + number(at.line) + ":" + number(at.column);
    if (failed) {
        std::fprintf(stderr, "tavrolin: %s: number read %llu fails at %s; every later gather-stats returns %s\n",
                     where.c_str(), static_cast<unsigned long long>(end.delivered + 1),
                     tavrolin::cli::quoted(bytes.word).c_str(), numberText(end.value).c_str());
    } else if (bytes.textEnded && bytes.hiddenBytes > 0) {
        std::fprintf(stderr, "tavrolin: %s: 0x1A ends the readable text: the %llu bytes after it (%llu lines) are "
                     "never read\n", where.c_str(), static_cast<unsigned long long>(bytes.hiddenBytes),
                     static_cast<unsigned long long>(bytes.hiddenLines));
    } else if (bytes.textEnded) {
        std::fprintf(stderr, "tavrolin: %s: 0x1A ends the readable text: no record stored later is ever read\n",
                     where.c_str());
    }
}

}  // namespace

extern "C" int tavrolin_list(const char* path, TavrolinListing listing, int flags) {
    const bool stats = flags & tavrolin_list_stats;
    Listed listed{listing};
    TavrolinReadsEnd end;
    const TavrolinEachRead each = listing == tavrolin_count_only ? nullptr : stats ? printNumber : print;
    if (stats)
        tavrolin_each_number_read(path, each, &listed, &end);
    else
        tavrolin_each_line_read(path, flags & tavrolin_list_records ? tavrolin_line_records : tavrolin_line_gathered,
                                each, &listed, &end);
    if (end.stop == tavrolin_stop_no_file || end.stop == tavrolin_stop_no_memory) {
        std::fprintf(stderr, "tavrolin: %s: %s\n", path, std::strerror(end.stop == tavrolin_stop_no_file ? end.error : ENOMEM));
        return 1;
    }
    if (listing == tavrolin_count_only) {
        const std::string count = number(end.delivered);
        tavrolin_put_line(count.data(), count.size());
    }
    if (!(flags & tavrolin_list_quiet) && listed.output) {
        // The notes come after what they are about, where both streams are one.
        tavrolin_finish_output();
        notes(path, end);
    }
    return 0;
}
