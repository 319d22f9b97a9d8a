// SPDX-License-Identifier: MIT
// The tavrolin tool's check: the records code's whole-file reads find what the line reads or
// the number reads stop at and where, the byte pass what they never see (0x1A and what follows
// it, bare CRs) and each finding's line and column.
#include "cli_check.h"

#include "cli_bytes.h"
#include "cli_output.h"
#include "line_read.h"
#include "number_chars.h"
#include "number_read.h"
#include "number_text.h"
#include "whole_reads.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using tavrolin::cli::Count;
using tavrolin::cli::Place;

struct Finding {
    Place place;
    bool hides;  // a warning: some record is never read as it was stored
    std::string message;
};

std::string number(Count value) { return std::to_string(value); }

std::string plural(Count count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

// The stored lines: a zero byte in a read, which ends the text that gatherStuff returns, and
// each line that takes more than one read.
int checkLine(void* context, const TavrolinRead* line) {
    auto& findings = *static_cast<std::vector<Finding>*>(context);
    const std::string_view text(line->size != 0 ? line->text : "", line->size);
    // The first zero byte of each read of the line.
    for (std::size_t read = 0; read * tavrolin::lineLimit < text.size() || read == 0; ++read) {
        const std::string_view part = text.substr(read * tavrolin::lineLimit, tavrolin::lineLimit);
        const std::size_t zero = part.find('\0');
        if (zero == std::string_view::npos) continue;
        const Count count = line->count + read;
        findings.push_back({{line->offset + read * tavrolin::lineLimit + zero}, true,
                            "a zero byte ends line read " + number(count) + ": gather-stuff " + number(count) +
                                " gives only the " + plural(zero, "character", "characters") + " before it"});
    }
    if (line->reads > 1) {
        const Count first = line->count, last = line->count + line->reads - 1;
        std::string message = "a line of " + plural(line->size, "character", "characters") + " takes " +
                              number(line->reads) + " line reads, " + number(first) + " to " + number(last);
        // A read of lineLimit characters never takes its line end: the read after it may be empty.
        if ((line->reads - 1) * tavrolin::lineLimit == line->size) message += ", the last of them empty";
        findings.push_back({{line->offset + tavrolin::lineLimit}, false,
                            message + "; read " + number(first + 1) + " starts here"});
    }
    return 1;
}

// The number reads: the first one that fails on what it finds, which every later read fails with.
void failedNumber(const TavrolinReadsEnd& end, const tavrolin::cli::FileBytes& bytes, Finding& finding) {
    const std::string token = bytes.word.substr(0, end.failed_size);
    const Count read = end.delivered + 1;
    std::string message = tavrolin::cli::quoted(bytes.word);
    if (end.failed_size == 0) {
        message += " stops the number reads: number read " + number(read) + " fails";
    } else {
        char text[tavrolin::maxNumberText];
        const std::string value(text, tavrolin::writeNumberText(end.value, text));
        if (end.failed_size == tavrolin::tokenLimit)
            message += " reaches " + number(tavrolin::tokenLimit) + " characters";
        else if (std::find_if(token.begin(), token.end(), tavrolin::isMarker) != token.end())
            message += " holds no digit before its exponent";
        else
            message += " holds no digit";
        message += ": number read " + number(read) + " fails and leaves " + value;
    }
    if (bytes.wordsAfter > 0)
        message += "; the " + plural(bytes.wordsAfter, "token", "tokens") +
                   " after it and every record stored later are never read";
    else
        message += "; no record stored later is ever read";
    finding.hides = true;
    finding.message = message;
}

}  // namespace

extern "C" int tavrolin_check(const char* path, int stats, int quiet) {
    std::vector<Finding> findings;
    TavrolinReadsEnd end;
    if (stats)
        tavrolin_each_number_read(path, nullptr, nullptr, &end);
    else
        tavrolin_each_line_read(path, tavrolin_line_records, checkLine, &findings, &end);
    if (end.stop == tavrolin_stop_no_file || end.stop == tavrolin_stop_no_memory) {
        errno = end.stop == tavrolin_stop_no_file ? end.error : ENOMEM;
        return -1;
    }
    const bool failed = stats && end.stop == tavrolin_stop_failed;
    Finding failure{{end.failed_offset}, false, ""};
    std::vector<Place*> places;
    for (Finding& finding : findings) places.push_back(&finding.place);
    places.push_back(&failure.place);
    tavrolin::cli::FileBytes bytes;
    if (!tavrolin::cli::readFileBytes(path, places, failed ? &end.failed_offset : nullptr, bytes)) return -1;
    if (failed) {
        failedNumber(end, bytes, failure);
        findings.push_back(failure);
    }
    if (!stats)
        for (const Place& cr : bytes.bareCRs)
            findings.push_back({cr, false, "a CR with no line feed after it stays in the text"});
    if (bytes.textEnded) {
        std::string message = "0x1A ends the readable text: ";
        if (bytes.hiddenBytes > 0)
            message += "the " + plural(bytes.hiddenBytes, "byte", "bytes") + " after it (" +
                       plural(bytes.hiddenLines, "line", "lines") + ") and every record stored later are never read";
        else
            message += "no record stored later is ever read";
        findings.push_back({bytes.textEnd, true, message});
    } else if (bytes.openLastLine) {
        findings.push_back(
            {bytes.readableEnd, true, "the last record has no line end: the next record stored joins it"});
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.place.offset < b.place.offset; });
    Count warnings = 0, notes = 0;
    bool output = true;
    for (const Finding& finding : findings) {
        (finding.hides ? warnings : notes) += 1;
        if (quiet || !output) continue;
        const std::string line = std::string(path) + ":" + number(finding.place.line) + ":" +
                                 number(finding.place.column) + (finding.hides ? ": warning: " : ": note: ") +
                                 finding.message;
        output = tavrolin_put_line(line.data(), line.size()) != 0;
    }
    const std::string summary = std::string(path) + ": " + plural(warnings, "warning", "warnings") + ", " +
                                plural(notes, "note", "notes") + "; " +
                                plural(end.delivered, stats ? "number read delivers" : "line read delivers",
                                       stats ? "number reads deliver" : "line reads deliver") +
                                (stats ? " a number" : " a line");
    tavrolin_put_line(summary.data(), summary.size());
    return warnings > 0 ? 1 : 0;
}
