// SPDX-License-Identifier: MIT
// The tavrolin tool's summary: the figures of the numbers that the reads deliver, each written
// in the library's number text (so that no locale or printf rounding changes them), and a
// sparkline of the values in order.
#include "cli_summary.h"

#include "cli_lists.h"
#include "cli_output.h"
#include "cli_records.h"
#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#  include <windows.h>
#endif

namespace {

using tavrolin::tool::Reads;

// The percentiles given, with the median among them.
constexpr int percentiles[] = {1, 5, 50, 95, 99};
constexpr int percentileCount = sizeof percentiles / sizeof percentiles[0];

struct Figures {
    std::size_t count = 0;
    float min = 0, max = 0, first = 0, last = 0;
    double mean = 0, stddev = 0;
    double at[percentileCount] = {};
};

// The figures of values (which the percentiles reorder). A percentile p is the value at rank
// p/100 * (count - 1) of the sorted values, between two ranks by linear interpolation.
Figures figuresOf(std::vector<float>& values) {
    Figures figures;
    figures.count = values.size();
    if (values.empty()) return figures;
    figures.first = values.front();
    figures.last = values.back();
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    figures.min = *low;
    figures.max = *high;
    double sum = 0;
    for (const float value : values) sum += value;
    figures.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (const float value : values) squares += (value - figures.mean) * (value - figures.mean);
    figures.stddev = std::sqrt(squares / static_cast<double>(values.size()));
    // Each selection leaves the values below its rank before it, so the next looks only above.
    auto from = values.begin();
    for (int i = 0; i < percentileCount; ++i) {
        const double rank = static_cast<double>(values.size() - 1) * percentiles[i] / 100.0;
        const auto below = static_cast<std::size_t>(rank);
        const auto nth = values.begin() + static_cast<std::ptrdiff_t>(below);
        std::nth_element(from, nth, values.end());
        from = nth;
        double value = *nth;
        if (const double part = rank - static_cast<double>(below); part > 0)
            value += part * (static_cast<double>(*std::min_element(nth + 1, values.end())) - value);
        figures.at[i] = value;
    }
    return figures;
}

// The sparkline: at most this many characters, each the mean of its share of the values in
// order, as one of eight heights between the lowest and the highest share.
constexpr std::size_t sparkWidth = 64;
constexpr const char* blocks[] = {"\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588"};
constexpr char asciiLevels[] = "_.-=+*#@";

std::string sparkline(const std::vector<float>& values, bool ascii) {
    const std::size_t width = std::min(values.size(), sparkWidth);
    std::vector<double> shares(width);
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t begin = i * values.size() / width, end = (i + 1) * values.size() / width;
        double sum = 0;
        for (std::size_t j = begin; j < end; ++j) sum += values[j];
        shares[i] = sum / static_cast<double>(end - begin);
    }
    std::string line;
    if (width == 0) return line;
    const auto [low, high] = std::minmax_element(shares.begin(), shares.end());
    for (const double share : shares) {
        // A line of equal values stands at half height.
        const int level = *high > *low ? std::min(7, static_cast<int>((share - *low) / (*high - *low) * 8)) : 3;
        if (ascii)
            line += asciiLevels[level];
        else
            line += blocks[level];
    }
    return line;
}

std::string numberText(double value) {
    char text[tavrolin::maxNumberText];
    return {text, tavrolin::writeNumberText(static_cast<float>(value), text)};
}

std::string countText(unsigned long long count) {
    char text[24];
    return {text, std::to_chars(text, text + sizeof text, count).ptr};
}

// A JSON string of bytes: quotes, backslashes and control characters escaped, the rest as it is.
std::string jsonString(const std::string& bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            text += "\\u00";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        } else {
            text += c;
        }
    }
    return text + "\"";
}

bool put(const std::string& text) { return tavrolin_put(text.data(), text.size()) != 0; }

// The names and texts of the figures, in the order shown; the texts empty but the count's for
// no values.
std::vector<std::pair<std::string, std::string>> named(const Figures& figures) {
    std::vector<std::pair<std::string, std::string>> shown{{"count", countText(figures.count)}};
    shown.insert(shown.end(), {{"min", numberText(figures.min)}, {"max", numberText(figures.max)},
                               {"mean", numberText(figures.mean)}, {"stddev", numberText(figures.stddev)}});
    for (int i = 0; i < percentileCount; ++i) {
        std::string name = "p";
        name += countText(static_cast<std::size_t>(percentiles[i]));
        shown.emplace_back(percentiles[i] == 50 ? std::string("median") : std::move(name), numberText(figures.at[i]));
    }
    shown.insert(shown.end(), {{"first", numberText(figures.first)}, {"last", numberText(figures.last)}});
    if (figures.count == 0)
        for (std::size_t i = 1; i < shown.size(); ++i) shown[i].second.clear();
    return shown;
}

}  // namespace

extern "C" int tavrolin_locale_is_utf8(void) {
#if defined(_WIN32)
    return GetConsoleOutputCP() == CP_UTF8;
#else
    // The first of these that is set names the locale of the characters.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* locale = std::getenv(name);
        if (locale == nullptr || *locale == '\0') continue;
        std::string lower;
        for (const char* c = locale; *c != '\0' && *c != '@'; ++c)
            if (*c != '-') lower += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
        return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".utf8") == 0;
    }
    return 0;
#endif
}

extern "C" int tavrolin_summary(const char* path, int json, int ascii) {
    Reads reads;
    std::vector<float> values = tavrolin::tool::readValues(path, reads);
    if (reads.stop == tavrolin::tool::Stop::unreadable) {
        std::fprintf(stderr, "tavrolin: %s: %s\n", path, std::strerror(reads.pass.error != 0 ? reads.pass.error : ENOMEM));
        return 1;
    }
    const std::string line = sparkline(values, ascii != 0 || (!json && !tavrolin_locale_is_utf8()));
    const Figures figures = figuresOf(values);
    const auto shown = named(figures);
    if (json) {
        // The same names, null for the figures of no numbers.
        std::string object = "{\"file\": " + jsonString(path);
        for (const auto& [name, text] : shown) object += ", \"" + name + "\": " + (text.empty() ? "null" : text);
        object += ", \"sparkline\": " + jsonString(line) + ", \"stopped\": ";
        const auto note = tavrolin::cli::stopNote(path, reads.pass);
        if (note.message.empty())
            object += "null";
        else
            object += "{\"line\": " + countText(note.line) + ", \"column\": " + countText(note.column) +
                      ", \"note\": " + jsonString(note.message) + "}";
        put(object + "}\n");
        return 0;
    }
    for (const auto& [name, text] : shown)
        if (!text.empty()) put(name + std::string(10 - name.size(), ' ') + text + "\n");
    if (figures.count != 0) put("sparkline " + line + "\n");
    // The note comes after what it is about, where both streams are one.
    tavrolin_finish_output();
    tavrolin::tool::noteStop(path, reads);
    return 0;
}
