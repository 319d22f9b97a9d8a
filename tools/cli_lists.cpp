// SPDX-License-Identifier: MIT
// The tavrolin tool's lists and counts, by the records code's whole-file reads.
#include "cli_lists.h"

#include "cli_bytes.h"
#include "cli_output.h"
#include "number_text.h"
#include "platform.h"
#include "whole_reads.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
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
    const tavrolin::cli::StopNote note = tavrolin::cli::stopNote(path, end);
    if (!note.message.empty()) std::fprintf(stderr, "tavrolin: %s: %s\n", note.where.c_str(), note.message.c_str());
}

}  // namespace

tavrolin::cli::StopNote tavrolin::cli::stopNote(const char* path, const TavrolinReadsEnd& end) {
    StopNote note;
    note.where = path;
    if (end.stop == tavrolin_stop_most_reads) {
        note.message = "the reads stop after " + number(TAVROLIN_MOST_READS) + ", the last COUNT that a gather can ask for";
        return note;
    }
    const bool failed = end.stop == tavrolin_stop_failed;
    const tavrolin::platform::PathLook look = tavrolin::platform::lookAtPath(path);
    // The reads of a regular file end before its end only where a 0x1A or a failure stops them.
    const bool hidden = look.regular && look.size > end.offset;
    if (!failed && !hidden) return note;
    tavrolin::cli::FileBytes bytes;
    tavrolin::cli::Place at{failed ? end.failed_offset : end.offset};
    if (!look.regular || !tavrolin::cli::readFileBytes(path, {&at}, failed ? &at.offset : nullptr, bytes)) {
        // A file that cannot be read again (a pipe, a device) has no place to give.
        if (failed)
            note.message = "number read " + number(end.delivered + 1) + " fails; every later gather-stats returns " +
                           numberText(end.value);
        return note;
    }
    note.line = at.line;
    note.column = at.column;
    note.where += ":" + number(at.line) + ":" + number(at.column);
    if (failed) {
        note.message = "number read " + number(end.delivered + 1) + " fails at " + tavrolin::cli::quoted(bytes.word) +
                       "; every later gather-stats returns " + numberText(end.value);
    } else if (bytes.textEnded && bytes.hiddenBytes > 0) {
        note.message = "0x1A ends the readable text: the " + number(bytes.hiddenBytes) + " bytes after it (" +
                       number(bytes.hiddenLines) + " lines) are never read";
    } else if (bytes.textEnded) {
        note.message = "0x1A ends the readable text: no record stored later is ever read";
    }
    return note;
}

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
