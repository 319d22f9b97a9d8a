// SPDX-License-Identifier: MIT
// The benchmark's data: stuff and stats files made from fixed seeds, so that every run, and
// the comparison script, works on the same bytes.
#ifndef TAVROLIN_BENCH_DATA_H
#define TAVROLIN_BENCH_DATA_H

#include <cstdint>
#include <string>

namespace tavrolin::bench {

// A text of records as the stores write them, and how many records it holds.
struct Records {
    std::string text;
    std::uint64_t count = 0;
    std::string lastRecord;  // the last record's text, without its CR LF
};

// Lines of random length 10 to 90 of printable characters, each ending in CR LF as storeStuff
// stores it, as many as fit in size bytes. A smaller size gives a prefix of a larger one.
Records stuffRecords(std::uint64_t size);

// Number texts (tavrolin::writeNumberText) of random values of every magnitude from 1e-9 to
// 1e12, both signs, each ending in CR LF as storeStats stores it: at most count of them, as
// many as fit in size bytes. A smaller size or count gives a prefix of a larger one.
Records statsRecords(std::uint64_t size, std::uint64_t count = UINT64_MAX);

// Writes bytes to a new file at path, repeated times over; false if any of it failed.
bool writeFile(const std::string& path, const std::string& bytes, int repeated = 1);

// Writes the records of text (each ending in a line feed) to a new file at path as the stores
// append them: one write each, at the end of the file. The page cache then holds the file in
// smaller pieces than after one large write, and reads of it are slower (by up to three times
// on Linux); false if any of it failed.
bool appendRecords(const std::string& path, const std::string& text);

// A fresh folder under the temporary folder ($TMPDIR or /tmp), removed with its files at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tavrolin::bench

#endif
