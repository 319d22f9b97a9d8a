// SPDX-License-Identifier: MIT
#include "bench_data.h"

#include "number_text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace tavrolin::bench {

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    // Equal seeds give equal sequences, which is what makes the records repeatable from run to
    // run.
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        // The state only steps by an odd constant, so it takes all 2^64 values before one comes
        // back; the shifts and multiplications below scramble a copy and leave the state alone.
        std::uint64_t z = (state_ += 0x9E37'79B9'7F4A'7C15u);
        z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9u;
        z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBu;
        return z ^ (z >> 31);
    }
    // A whole number from 0 to bound - 1.
    std::uint64_t below(std::uint64_t bound) { return next() % bound; }

private:
    std::uint64_t state_;
};

// Each kind of record has its own sequence. Changing a seed changes every byte made from it, so
// results from before and after no longer describe the same data.
constexpr std::uint64_t stuffSeed = 20261222;
constexpr std::uint64_t statsSeed = 19700101;

}  // namespace

Records stuffRecords(std::uint64_t size) {
    Records records;
    // The text never grows past size, so this one reservation is enough and appending doesn't move
    // it.
    records.text.reserve(size);
    Random random(stuffSeed);
    std::string line;
    for (;;) {
        line.assign(10 + random.below(81), ' ');
        // The characters run from 32 (space) to 126 (tilde), so a line can't hold a CR or LF of
        // its own and each line feed ends exactly one record.
        for (char& c : line) c = static_cast<char>(' ' + random.below(95));
        // The first line that doesn't fit ends the text; no shorter one is tried, which keeps a
        // smaller size a prefix of a larger. With size 100 and 62 bytes stored, a line of 37 needs
        // 39 more, makes 101 and stops. A size below 12 gives no records.
        if (records.text.size() + line.size() + 2 > size) break;
        records.text += line;
        records.text += "\r\n";
        ++records.count;
        records.lastRecord = line;
    }
    return records;
}

Records statsRecords(std::uint64_t size, std::uint64_t count) {
    Records records;
    // A first guess of 16 bytes a record, not a limit: the string grows if the texts are longer.
    // With the default count the product wraps to 2^64 - 16, so an ordinary size is the smaller
    // and is used.
    records.text.reserve(size < count * 16 ? size : count * 16);
    Random random(statsSeed);
    static constexpr float powers[] = {1e-9f, 1e-8f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-1f, 1e0f, 1e1f,
                                       1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,  1e10f, 1e11f, 1e12f};
    char text[maxNumberText];
    while (records.count < count) {
        // Every record takes three draws in a fixed order: digits, power, sign. Each has its own
        // statement, so the order can't vary between compilers. The digits start at 1, so no value
        // is zero, and a float holds them exactly.
        const auto digits = static_cast<float>(1 + random.below(999'999));
        // The last factor turns the digits into a fraction below one, which the power scales:
        // digits of 250000 with 1e3 give about 250.
        const float magnitude = digits * powers[random.below(sizeof powers / sizeof powers[0])] * 1e-6f;
        const float value = random.below(2) == 0 ? magnitude : -magnitude;
        const std::size_t length = writeNumberText(value, text);
        if (records.text.size() + length + 2 > size) break;
        records.text.append(text, length);
        records.text += "\r\n";
        ++records.count;
        records.lastRecord.assign(text, length);
    }
    return records;
}

bool writeFile(const std::string& path, const std::string& bytes, int repeated) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = true;
    for (int i = 0; i < repeated && written; ++i) {
        written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    // The close comes first so that it happens even after a failed write. It also flushes what is
    // still buffered, so a full disk may show only here.
    return std::fclose(file) == 0 && written;
}

bool appendRecords(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (fd < 0) return false;
    bool written = true;
    for (std::size_t at = 0; at < text.size() && written;) {
        const std::size_t end = text.find('\n', at);
        // The line feed belongs to its piece, and a tail without one is written as it stands:
        // "a\r\nb" goes out as 3 bytes, then 1.
        const std::size_t size = (end == std::string::npos ? text.size() : end + 1) - at;
        // A short write counts as a failure and ends the loop; the rest isn't retried, since that
        // would split a record over two writes.
        written = ::write(fd, text.data() + at, size) == static_cast<ssize_t>(size);
        at += size;
    }
    return ::close(fd) == 0 && written;
}

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tavrolin-bench-XXXXXX";
    // mkdtemp replaces the six X's in the string itself, so pattern holds the real folder name
    // only after this call. If it throws, no destructor runs, and there is no folder to remove.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal is passed over instead of thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tavrolin::bench
