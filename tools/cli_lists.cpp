// SPDX-License-Identifier: MIT
// The tavrolin tool's lists and counts, by the records code's reads.
#include "cli_lists.h"

#include "cli_output.h"
#include "line_read.h"
#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "record_read.h"

#include <charconv>
#include <cstring>

namespace {

using tavrolin::RecordReader;

// Prints what the count-th read delivered, as the listing asks; false when the output failed.
bool print(TavrolinListing listing, long long count, const char* text, std::size_t size) {
    if (listing == tavrolin_numbered) {
        char number[24];
        char* end = std::to_chars(number, number + sizeof number - 1, count).ptr;
        *end++ = '\t';
        if (!tavrolin_put(number, static_cast<std::size_t>(end - number))) return false;
    }
    return tavrolin_put_line(text, size);
}

}  // namespace

extern "C" long long tavrolin_list_stuff(const char* path, TavrolinListing listing) {
    RecordReader file(path);
    char line[tavrolin::lineLimit + 1];
    long long delivered = 0;
    while (file.good()) {
        tavrolin::readLine(file, listing == tavrolin_count_only ? nullptr : line);
        if (file.state() == RecordReader::State::failed) break;
        ++delivered;
        // gatherStuff's text ends at the first zero byte.
        if (listing != tavrolin_count_only && !print(listing, delivered, line, std::strlen(line))) break;
    }
    return delivered;
}

extern "C" long long tavrolin_list_stats(const char* path, TavrolinListing listing) {
    RecordReader file(path);
    char token[tavrolin::tokenLimit];
    long long delivered = 0;
    while (file.good()) {
        const std::size_t size = tavrolin::readNumber(file, token);
        const bool failed = file.state() == RecordReader::State::failed;
        // A read that takes a token sets the value, even one that fails.
        if (size > 0 && listing != tavrolin_count_only) {
            char text[tavrolin::maxNumberText];
            const std::size_t length = tavrolin::writeNumberText(tavrolin::numberValue({token, size}), text);
            if (!print(listing, delivered + 1, text, length)) break;
        }
        if (failed) break;
        ++delivered;
    }
    return delivered;
}
