// SPDX-License-Identifier: MIT
// Writing and reading record files: the stored bytes, the one-write append, the readable text.
#include "record_read.h"
#include "record_write.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace tavrolin {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

std::string stored(const std::string& text) {
    std::string out(2 * text.size() + 2, '?');
    out.resize(static_cast<std::size_t>(storeRecord(text, out.data()) - out.data()));
    return out;
}

TEST(StoredRecord, LineFeedsBecomeCrLfAndEndOfTextIsDropped) {
    const struct {
        std::string text, onDisk;
    } cases[] = {
        {"", "\r\n"},
        {"alpha", "alpha\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"\n", "\r\n\r\n"},
        {"a\r\nb", "a\r\r\nb\r\n"},  // a CR already in the text is kept
        {"a\rb", "a\rb\r\n"},
        {"x\x1Ay\x1A", "xy\r\n"},
        {"\x1A\n\x1A", "\r\n\r\n"},
        {std::string("nul\0kept", 8), std::string("nul\0kept\r\n", 10)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stored(c.text), c.onDisk) << "text: " << c.text;
        EXPECT_EQ(storedSize<std::size_t>(c.text), c.onDisk.size()) << "text: " << c.text;
    }
}

// The count, eight bytes at a time, against one byte at a time: texts of lengths up to 2,100
// (past the 255 words that a count's lanes hold), of bytes that differ from a line feed or
// 0x1A in one bit, the high one among them.
TEST(StoredRecord, SizeCountedInWordsAsByBytes) {
    const char bytes[] = {'a', '\n', '\x1A', '\x8A', '\x9A', '\x0B', '\x1B', '\0'};
    std::mt19937 random(7);
    std::string text;
    for (std::size_t size = 0; size <= 2100; size += size < 40 ? 1 : 53) {
        text.clear();
        for (std::size_t i = 0; i < size; ++i) text += bytes[random() % sizeof bytes];
        std::size_t onDisk = 2;
        for (const char c : text) onDisk += c == '\n' ? 2 : c == '\x1A' ? 0 : 1;
        EXPECT_EQ(storedSize<std::size_t>(text), onDisk) << size << " bytes";
    }
    EXPECT_EQ(storedSize<std::size_t>(std::string(2100, '\n')), 4202u);
}

// The count never wraps: in a 16-bit count, as in the 32-bit DLL's count for a text of 2^31
// line feeds, a record that the width cannot hold is refused.
TEST(StoredRecord, SizeBeyondTheCountIsRefused) {
    const struct {
        std::string text;
        std::optional<std::uint16_t> size;
    } cases[] = {
        {std::string(32766, '\n'), 65534},
        {std::string(32767, '\n'), std::nullopt},  // 2 * 32767 + 2 is 0 in 16 bits
        {std::string(40000, '\n'), std::nullopt},  // the line feeds' CRs do not fit
        {std::string(65533, 'a'), 65535},
        {std::string(65534, 'a'), std::nullopt},    // the terminator does not fit
        {std::string(70000, 'a'), std::nullopt},    // the text alone does not
        {std::string(65533, 'a') + std::string(100, '\x1A'), 65535},  // dropped bytes take none
        {std::string(70000, '\x1A'), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(storedSize<std::uint16_t>(c.text), c.size) << c.text.size() << " bytes";
}

TEST(AppendRecord, AppendsToExistingContentAndCreatesMissingFiles) {
    TempDir dir;
    const std::string path = dir.file("log");
    appendRecord(path.c_str(), "first");
    writeBytes(path, readBytes(path) + "hand-written\r\n");
    appendRecord(path.c_str(), "second\nline");
    EXPECT_EQ(readBytes(path), "first\r\nhand-written\r\nsecond\r\nline\r\n");
}

TEST(AppendRecord, LongRecordIsStoredWhole) {
    TempDir dir;
    const std::string path = dir.file("log");
    std::string text;
    for (int i = 0; i < 20000; ++i) text += (i % 100 == 99) ? '\n' : static_cast<char>('a' + i % 26);
    appendRecord(path.c_str(), text);
    EXPECT_EQ(readBytes(path), stored(text));
}

TEST(ResetFile, EmptiesOrCreates) {
    TempDir dir;
    const std::string path = dir.file("log");
    resetFile(path.c_str());
    EXPECT_TRUE(test::exists(path));
    writeBytes(path, "1\r\n2\r\n");
    resetFile(path.c_str());
    EXPECT_EQ(readBytes(path), "");
}

std::string readAll(RecordReader& reader) {
    std::string text;
    for (std::string_view bytes = reader.window(1); !bytes.empty(); bytes = reader.window(1)) {
        text += bytes;
        reader.take(bytes.size());
    }
    return text;
}

// First reads into the reader's own buffer, of one and two 64-byte units and of all of it,
// one that it cannot hold, and a whole block.
const std::size_t firstReads[] = {64, 128, RecordReader::stackBuffer, RecordReader::stackBuffer + 64,
                                  RecordReader::readBlock};

TEST(RecordReader, EndOfTextByteHidesTheRest) {
    TempDir dir;
    const std::string path = dir.file("log");
    // In the first read, in the second block, in the larger block of a long file.
    for (const std::size_t at : {std::size_t{100}, std::size_t{70000}, std::size_t{900000}}) {
        std::string bytes(1000000, 'x');
        bytes[at] = '\x1A';
        writeBytes(path, bytes);
        for (const std::size_t firstRead : firstReads) {
            RecordReader reader(path.c_str(), firstRead);
            EXPECT_EQ(readAll(reader), std::string(at, 'x')) << "first read " << firstRead;
            EXPECT_TRUE(reader.good()) << "reaching the end is for the readers to judge";
        }
    }
}

TEST(RecordReader, WindowSpansBlocks) {
    TempDir dir;
    const std::string path = dir.file("log");
    std::string bytes;
    // Long enough for the larger block.
    for (int i = 0; bytes.size() < 1000000; ++i) bytes += std::to_string(i) + "\r\n";
    writeBytes(path, bytes);
    for (const std::size_t firstRead : firstReads) {
        SCOPED_TRACE("first read " + std::to_string(firstRead));
        RecordReader reader(path.c_str(), firstRead);
        std::string seen;
        // Odd steps so that windows straddle every block boundary.
        while (true) {
            const std::string_view window = reader.window(101);
            if (window.empty()) break;
            ASSERT_TRUE(window.size() >= 101 || seen.size() + window.size() == bytes.size());
            const std::size_t step = window.size() < 37 ? window.size() : 37;
            seen += window.substr(0, step);
            reader.take(step);
        }
        EXPECT_EQ(seen, bytes);
    }
}

TEST(RecordReader, MissingFileIsCreatedEmpty) {
    TempDir dir;
    const std::string path = dir.file("new");
    RecordReader reader(path.c_str());
    EXPECT_TRUE(reader.good());
    EXPECT_TRUE(reader.window(1).empty());
    EXPECT_TRUE(test::exists(path));
}

TEST(RecordReader, FailedOpensStartFailed) {
    TempDir dir;
    const std::string cases[] = {
        dir.path().string(),                      // a directory
        dir.file("missing/log"),                  // in a folder that does not exist
        dir.file(std::string(300, 'n')),          // a name the file system refuses
    };
    for (const std::string& path : cases) {
        RecordReader reader(path.c_str());
        EXPECT_EQ(reader.state(), RecordReader::State::failed) << path;
    }
    RecordReader none(nullptr);
    EXPECT_EQ(none.state(), RecordReader::State::failed);
    EXPECT_FALSE(test::exists(dir.file("missing")));
}

TEST(RecordReader, StartsAtAnOffsetAndKnowsItsPlace) {
    TempDir dir;
    const std::string path = dir.file("log");
    std::string bytes(200000, 'x');
    bytes[150000] = '\x1A';
    writeBytes(path, bytes);
    for (const std::uint64_t from : {0u, 3u, 70000u, 149999u, 150000u, 200000u, 300000u}) {
        RecordReader reader(path.c_str(), 128);
        ASSERT_TRUE(reader.startAt(from));
        EXPECT_EQ(reader.place(), from);
        const std::size_t left = from < 150000 ? 150000 - from : 0;
        EXPECT_EQ(readAll(reader).size(), left) << from;
        // After the text's end, the place is that of 0x1A (or of the file's end beyond it).
        EXPECT_EQ(reader.place(), from < 150000 ? 150000 : from) << from;
    }
    RecordReader failed(dir.file("missing/log").c_str());
    EXPECT_FALSE(failed.startAt(0));
}

}  // namespace
}  // namespace tavrolin
