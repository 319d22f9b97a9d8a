// SPDX-License-Identifier: MIT
// The tavrolin tool's picture: an SVG of the numbers of a stats file against their count, with
// axes, ticks and the file's name. Up to pointLimit numbers it draws one point per number; a
// longer file in buckets of consecutive numbers, each its mean on the line and its lowest and
// highest as a band. The tick labels are the library's number text and every coordinate is
// written by std::to_chars, so no locale changes a byte of the picture.
#include "cli_plot.h"

#include "cli_output.h"
#include "cli_records.h"
#include "number_text.h"
#include "platform.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tavrolin::tool::Reads;

// The picture's size and the plot area's margins, in pixels.
constexpr double width = 800, height = 450;
constexpr double left = 80, right = 30, top = 50, bottom = 60;
constexpr std::size_t pointLimit = 2000;
constexpr std::size_t bucketCount = 1000;

// A coordinate with one decimal.
std::string coordinate(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, std::round(value * 10) / 10, std::chars_format::fixed, 1);
    return {text, end.ptr};
}

std::string whole(unsigned long long value) {
    char text[24];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

std::string numberText(double value) {
    char text[tavrolin::maxNumberText];
    return {text, tavrolin::writeNumberText(static_cast<float>(value), text)};
}

// Text for XML character data and attribute values.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters have no place in XML 1.0.
            out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

// A step of 1, 2 or 5 times a power of ten that cuts span into about `parts` parts.
double niceStep(double span, int parts) {
    const double rough = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (rough <= factor * power) return factor * power;
    return 10 * power;
}

struct Range {
    double low, high, step;
};

// The value range, widened to whole ticks; a range of one value gets room around it.
Range rangeOf(double low, double high) {
    if (!(high > low)) {
        const double room = low != 0 ? std::fabs(low) / 10 : 1;
        low -= room;
        high += room;
    }
    const double step = niceStep(high - low, 5);
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

class Picture {
public:
    Picture(const std::string& title, const std::vector<float>& values) : values_(values) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        y_ = values.empty() ? Range{0, 1, 0.2} : rangeOf(*low, *high);
        const double count = static_cast<double>(values.size());
        x_ = count <= 1 ? Range{0, 2, 1} : rangeOf(1, count);
        x_.low = std::max(x_.low, 0.0);
        svg_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + coordinate(width) + "\" height=\"" +
               coordinate(height) + "\" viewBox=\"0 0 " + coordinate(width) + " " + coordinate(height) +
               "\" font-family=\"sans-serif\" font-size=\"12\">\n"
               "<title>" + escaped(title) + "</title>\n"
               "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
               "<text x=\"" + coordinate(width / 2) + "\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">" +
               escaped(title) + "</text>\n";
    }

    std::string draw() {
        axes();
        if (values_.size() <= pointLimit)
            points();
        else
            buckets();
        return svg_ + "</svg>\n";
    }

private:
    double xAt(double count) const { return left + (count - x_.low) / (x_.high - x_.low) * (width - left - right); }
    double yAt(double value) const {
        return height - bottom - (value - y_.low) / (y_.high - y_.low) * (height - top - bottom);
    }

    void line(double x1, double y1, double x2, double y2, const char* style) {
        svg_ += "<line x1=\"" + coordinate(x1) + "\" y1=\"" + coordinate(y1) + "\" x2=\"" + coordinate(x2) +
                "\" y2=\"" + coordinate(y2) + "\" " + style + "/>\n";
    }

    void text(double x, double y, const char* anchor, const std::string& content) {
        svg_ += "<text x=\"" + coordinate(x) + "\" y=\"" + coordinate(y) + "\" text-anchor=\"" + anchor + "\">" +
                escaped(content) + "</text>\n";
    }

    void axes() {
        const double x0 = left, x1 = width - right, y0 = height - bottom, y1 = top;
        svg_ += "<g class=\"axes\">\n";
        // The ticks' count keeps them from crowding however the range falls.
        for (int i = 0; i <= 20; ++i) {
            const double value = y_.low + i * y_.step;
            if (value > y_.high + y_.step / 2) break;
            const double y = yAt(value);
            line(x0, y, x1, y, "stroke=\"#e4e4e4\"");
            line(x0 - 5, y, x0, y, "stroke=\"black\"");
            text(x0 - 8, y + 4, "end", numberText(std::fabs(value) < y_.step / 1e6 ? 0 : value));
        }
        for (int i = 0; i <= 20; ++i) {
            const double count = x_.low + i * x_.step;
            if (count > x_.high + x_.step / 2) break;
            const double x = xAt(count);
            line(x, y0, x, y0 + 5, "stroke=\"black\"");
            text(x, y0 + 18, "middle", whole(static_cast<unsigned long long>(count)));
        }
        line(x0, y0, x1, y0, "stroke=\"black\"");
        line(x0, y0, x0, y1, "stroke=\"black\"");
        text((x0 + x1) / 2, height - 18, "middle", "COUNT (the number read)");
        svg_ += "<text transform=\"rotate(-90)\" x=\"" + coordinate(-(y0 + y1) / 2) +
                "\" y=\"20\" text-anchor=\"middle\">value</text>\n";
        svg_ += "</g>\n";
    }

    void points() {
        std::string path;
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (i != 0) path += ' ';
            path += coordinate(xAt(static_cast<double>(i + 1)));
            path += ',';
            path += coordinate(yAt(values_[i]));
        }
        note(values_.empty() ? "no numbers" : whole(values_.size()) + (values_.size() == 1 ? " number" : " numbers") +
                                                  ", one point each");
        if (values_.empty()) return;
        svg_ += "<polyline class=\"values\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"" + path +
                "\"/>\n";
        // Few enough points are marked one by one as well.
        if (values_.size() <= 200) {
            svg_ += "<g fill=\"#1f5fbf\">\n";
            for (std::size_t i = 0; i < values_.size(); ++i)
                svg_ += "<circle cx=\"" + coordinate(xAt(static_cast<double>(i + 1))) + "\" cy=\"" +
                        coordinate(yAt(values_[i])) + "\" r=\"2.5\"/>\n";
            svg_ += "</g>\n";
        }
    }

    void buckets() {
        const std::size_t size = (values_.size() + bucketCount - 1) / bucketCount;
        std::string means, highs, lows;
        std::size_t count = 0;
        for (std::size_t begin = 0; begin < values_.size(); begin += size, ++count) {
            const std::size_t end = std::min(values_.size(), begin + size);
            double sum = 0;
            float low = values_[begin], high = values_[begin];
            for (std::size_t i = begin; i < end; ++i) {
                sum += values_[i];
                low = std::min(low, values_[i]);
                high = std::max(high, values_[i]);
            }
            const std::string x = coordinate(xAt((static_cast<double>(begin + 1) + static_cast<double>(end)) / 2));
            const std::string separator = count == 0 ? "" : " ";
            means += separator + x + "," + coordinate(yAt(sum / static_cast<double>(end - begin)));
            highs += separator + x + "," + coordinate(yAt(high));
            lows = x + "," + coordinate(yAt(low)) + (count == 0 ? "" : " ") + lows;
        }
        note(whole(values_.size()) + " numbers in " + whole(count) + " buckets of " + whole(size) +
             ": each its mean (line), lowest and highest (band)");
        svg_ += "<polygon class=\"range\" fill=\"#1f5fbf\" fill-opacity=\"0.25\" stroke=\"none\" points=\"" + highs + " " +
                lows + "\"/>\n";
        svg_ += "<polyline class=\"values\" fill=\"none\" stroke=\"#1f5fbf\" stroke-width=\"1.5\" points=\"" + means +
                "\"/>\n";
    }

    // What the points are, under the title.
    void note(const std::string& content) {
        svg_ += "<text class=\"note\" x=\"" + coordinate(width / 2) + "\" y=\"40\" text-anchor=\"middle\" fill=\"#555\">" +
                escaped(content) + "</text>\n";
    }

    const std::vector<float>& values_;
    Range x_{}, y_{};
    std::string svg_;
};

// Writes the picture to output through a file beside it, renamed over it once written whole.
bool save(const char* output, const std::string& svg) {
    if (std::strcmp(output, "-") == 0) return tavrolin_put(svg.data(), svg.size()) != 0;
    namespace platform = tavrolin::platform;
    const std::string partial = std::string(output) + ".partial";
    errno = 0;
    const platform::FileHandle file = platform::openFile(partial.c_str(), platform::OpenMode::reset);
    bool saved = file != platform::noFile && platform::writeFile(file, svg.data(), svg.size());
    if (file != platform::noFile) platform::closeFile(file);
    saved = saved && platform::replaceFile(partial.c_str(), output);
    if (!saved) {
        const int error = errno != 0 ? errno : EIO;
        std::remove(partial.c_str());
        std::fprintf(stderr, "tavrolin: %s: cannot write the picture: %s\n", output, std::strerror(error));
    }
    return saved;
}

// The last part of path: the file's name.
std::string fileName(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at)
#if defined(_WIN32)
        if (*at == '/' || *at == '\\' || *at == ':') name = at + 1;
#else
        if (*at == '/') name = at + 1;
#endif
    return name;
}

}  // namespace

extern "C" int tavrolin_plot(const char* path, const char* output) {
    // A picture written over the log would destroy its records.
    const tavrolin::platform::PathLook drawn = tavrolin::platform::lookAtPath(path);
    const tavrolin::platform::PathLook written = tavrolin::platform::lookAtPath(output);
    if (drawn.regular && written.regular && drawn.device == written.device && drawn.identity == written.identity) {
        std::fprintf(stderr, "tavrolin: %s: the picture would be written over the file it draws\n", output);
        return 1;
    }
    Reads reads;
    const std::vector<float> values = tavrolin::tool::readValues(path, reads);
    if (reads.stop == tavrolin::tool::Stop::unreadable) {
        std::fprintf(stderr, "tavrolin: %s: %s\n", path, std::strerror(reads.pass.error != 0 ? reads.pass.error : ENOMEM));
        return 1;
    }
    tavrolin::tool::noteStop(path, reads);
    return save(output, Picture(fileName(path), values).draw()) ? 0 : 1;
}
