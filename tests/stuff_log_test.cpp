// SPDX-License-Identifier: MIT
// storeStuff and gatherStuff through the loaded module: bytes on disk and texts returned.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace tavrolin::test {
namespace {

// Stores text records through the loaded module and checks both ends of the round trip: readBytes
// shows the exact bytes on disk, while gatherStuff, with a count that starts at 1, gives the text
// of one line read without its line end. Each test gets a fresh folder, and its log does not exist
// until the test stores to it, gathers from it or fills it with writeBytes. The tests of returned
// blocks and of null arguments go through the raw function pointers, which std::string parameters
// and results would hide.
class StuffLog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }

    const Module& lib = module();
    TempDir dir;
    // Must stay below dir: members are initialised in declaration order, and this one calls
    // dir.file().
    const std::string path = dir.file("stuff.log");
};

TEST_F(StuffLog, StoresRecordsAndGathersThemByLine) {
    lib.storeStuff("alpha", path);
    lib.storeStuff("beta", path);
    EXPECT_EQ(readBytes(path), "alpha\r\nbeta\r\n");
    EXPECT_EQ(lib.gatherStuff(1, path), "alpha");
    EXPECT_EQ(lib.gatherStuff(2, path), "beta");
    EXPECT_EQ(lib.gatherStuff(3, path), "");
}

TEST_F(StuffLog, StoresTextsAsTheyAre) {
    const struct {
        std::string text, onDisk;
    } cases[] = {
        {"100% done %s %n", "100% done %s %n\r\n"},
        {"", "\r\n"},
        {"two\nlines", "two\r\nlines\r\n"},
        {"has\r\nCR LF", "has\r\r\nCR LF\r\n"},
        {"\xff\x80 high bytes", "\xff\x80 high bytes\r\n"},
    };
    for (const auto& c : cases) {
        // Stores append, so a shared file would still hold the earlier cases and onDisk would not
        // match.
        TempDir here;
        const std::string file = here.file("stuff.log");
        lib.storeStuff(c.text, file);
        EXPECT_EQ(readBytes(file), c.onDisk) << c.text;
    }
}

TEST_F(StuffLog, TextWithLineFeedTakesTwoReads) {
    lib.storeStuff("first\nsecond", path);
    lib.storeStuff("third", path);
    // The file holds three lines after two stores, so "third" is at count 3: counts follow line
    // reads, not stores.
    EXPECT_EQ(lib.gatherStuff(2, path), "second");
    EXPECT_EQ(lib.gatherStuff(3, path), "third");
}

TEST_F(StuffLog, TextWithCrLfReadsBackItsCr) {
    lib.storeStuff("a\r\nb", path);
    // The disk holds "a\r\r\nb\r\n"; the read drops only the CR next to the line feed, so the
    // stored one stays.
    EXPECT_EQ(lib.gatherStuff(1, path), "a\r");
    EXPECT_EQ(lib.gatherStuff(2, path), "b");
}

// 0x1A ends the readable text, so a stored one would hide every later record.
TEST_F(StuffLog, EndOfTextByteIsNotStored) {
    // The literal is split because a \x escape takes every hex digit that follows, and the "af" of
    // "after" would join it.
    lib.storeStuff("before\x1A" "after", path);
    lib.storeStuff("next", path);
    EXPECT_EQ(readBytes(path), "beforeafter\r\nnext\r\n");
    EXPECT_EQ(lib.gatherStuff(2, path), "next");
}

TEST_F(StuffLog, EndOfTextByteInTheFileHidesLaterRecords) {
    writeBytes(path, "one\r\n\x1Ahidden\r\n");
    lib.storeStuff("appended", path);
    EXPECT_EQ(readBytes(path), "one\r\n\x1Ahidden\r\nappended\r\n");
    EXPECT_EQ(lib.gatherStuff(1, path), "one");
    EXPECT_EQ(lib.gatherStuff(2, path), "");
    EXPECT_EQ(lib.gatherStuff(3, path), "");
}

TEST_F(StuffLog, GatherCreatesAMissingFile) {
    EXPECT_EQ(lib.gatherStuff(1, path), "");
    // readBytes also gives "" for a file that is not there, so only this line proves the creation.
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(readBytes(path), "");
}

TEST_F(StuffLog, CountsOfZeroOrLessReadNothing) {
    writeBytes(path, "alpha\r\n");
    for (const int count : {0, -1, INT_MIN}) EXPECT_EQ(lib.gatherStuff(count, path), "") << count;
    const std::string missing = dir.file("missing.log");
    EXPECT_EQ(lib.gatherStuff(0, missing), "");
    EXPECT_TRUE(exists(missing)) << "the file is opened even when nothing is read";
}

TEST_F(StuffLog, CountsFarBeyondTheEndReturnAtOnce) {
    writeBytes(path, "alpha\r\nbeta");
    EXPECT_EQ(lib.gatherStuff(INT_MAX, path), "");
    EXPECT_EQ(lib.gatherStuff(INT_MAX, dir.file("missing/log")), "");
}

TEST_F(StuffLog, LongLinesAndLongRecords) {
    const std::string big(1 << 20, 'q');
    lib.storeStuff(big, path);
    lib.storeStuff("after", path);
    EXPECT_EQ(readBytes(path), big + "\r\nafter\r\n");
    // 1 MiB is 10591 reads of 99 characters and one of 67 that takes the line end.
    EXPECT_EQ(lib.gatherStuff(10591, path), std::string(99, 'q'));
    EXPECT_EQ(lib.gatherStuff(10592, path), std::string(67, 'q'));
    // The second record stored is read 10593, after the 10592 reads that the first one takes.
    EXPECT_EQ(lib.gatherStuff(10593, path), "after");
}

TEST_F(StuffLog, EachGatherReturnsItsOwnBlock) {
    lib.storeStuff("one", path);
    lib.storeStuff("two", path);
    const char* first = lib.rawGatherStuff()(1, const_cast<char*>(path.c_str()));
    const char* second = lib.rawGatherStuff()(2, const_cast<char*>(path.c_str()));
    // Both blocks are still held here; had the first been freed, the allocator could reuse its
    // address for the second.
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(second, "two");
    std::free(const_cast<char*>(first));
    std::free(const_cast<char*>(second));
}

TEST_F(StuffLog, PathsThatCannotBeOpenedFailSilently) {
    const std::string cases[] = {
        dir.path().string(),                // a directory
        dir.file("missing/stuff.log"),      // in a folder that does not exist
        dir.file(std::string(300, 'n')),    // a name the file system refuses
        "",                                 // no name at all
    };
    for (const std::string& bad : cases) {
        lib.storeStuff("text", bad);
        EXPECT_EQ(lib.gatherStuff(1, bad), "") << bad;
        EXPECT_EQ(lib.gatherStuff(5, bad), "") << bad;
    }
    // Gathering creates a missing file but not its missing folder.
    EXPECT_FALSE(exists(dir.file("missing")));
}

TEST_F(StuffLog, NullArgumentsDoNothing) {
    lib.rawStoreStuff()(nullptr, const_cast<char*>(path.c_str()));
    EXPECT_FALSE(exists(path));
    lib.rawStoreStuff()(const_cast<char*>("text"), nullptr);
    const char* text = lib.rawGatherStuff()(1, nullptr);
    EXPECT_STREQ(text, "");
    std::free(const_cast<char*>(text));
}

}  // namespace
}  // namespace tavrolin::test
