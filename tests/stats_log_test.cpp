// SPDX-License-Identifier: MIT
// storeStats and gatherStats through the loaded module: bytes on disk and values returned.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tavrolin::test {
namespace {

// Compares floats by representation, because == treats 0.0f and -0.0f as equal and would hide a
// wrong sign.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

class StatsLog : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test calls into a module
    // that did not load.
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }

    // Stores value on a new file and returns the file's bytes.
    std::string storedText(float value) {
        // storeStats appends, so each call needs a directory of its own; on a shared file the text
        // of earlier cases would be returned too.
        TempDir here;
        const std::string file = here.file("stats.log");
        lib.storeStats(value, file);
        return readBytes(file);
    }

    const Module& lib = module();
    TempDir dir;
    // Initialised from dir, so it must stay declared after it: members are constructed in
    // declaration order.
    const std::string path = dir.file("stats.log");
};

TEST_F(StatsLog, StoresTheNumberText) {
    // The text has six significant digits and an exponent of at least three digits. 1234565 is an
    // exact tie at the sixth digit and goes up to 1.23457, where half-to-even would give 1.23456.
    // The sign of -0 is dropped. 1e-40f is subnormal, and its nearest float is already about
    // 9.99995e-41.
    const struct {
        float value;
        const char* onDisk;
    } cases[] = {
        {2.5f, "2.5\r\n"},
        {1234565.0f, "1.23457e+006\r\n"},
        {0.00001f, "1e-005\r\n"},
        {-0.0f, "0\r\n"},
        {FLT_MAX, "3.40282e+038\r\n"},
        {1e-40f, "9.99995e-041\r\n"},
        {-1.0000001f, "-1\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(storedText(c.value), c.onDisk) << c.value;
}

TEST_F(StatsLog, GathersTheCountthNumber) {
    for (const float value : {1.0f, 2.0f, 3.0f}) lib.storeStats(value, path);
    EXPECT_EQ(readBytes(path), "1\r\n2\r\n3\r\n");
    EXPECT_EQ(lib.gatherStats(1, path), 1.0f);
    EXPECT_EQ(lib.gatherStats(2, path), 2.0f);
    // The count is 1-based, and one past the end yields the last number rather than -1.
    EXPECT_EQ(lib.gatherStats(5, path), 3.0f) << "fewer numbers than asked: the last one";
    EXPECT_EQ(lib.gatherStats(INT_MAX, path), 3.0f);
    // A count of zero or less gives -1 even though the file holds numbers.
    EXPECT_EQ(lib.gatherStats(0, path), -1.0f);
    EXPECT_EQ(lib.gatherStats(-3, path), -1.0f);
    EXPECT_EQ(lib.gatherStats(INT_MIN, path), -1.0f);
}

TEST_F(StatsLog, ResetValueEmptiesTheFile) {
    lib.storeStats(1.0f, path);
    lib.storeStats(-1.0f, path);
    EXPECT_EQ(readBytes(path), "");
    const std::string fresh = dir.file("fresh.log");
    // Resetting a file that does not exist still creates it, empty.
    lib.storeStats(-1.0f, fresh);
    EXPECT_TRUE(exists(fresh));
    EXPECT_EQ(readBytes(fresh), "");
}

// Values that only print as -1 are records; they read back as exactly -1.
TEST_F(StatsLog, OnlyTheResetBitPatternResets) {
    // These are the floats next to -1 on either side. Both round to "-1" at six digits, yet
    // neither has the bits of -1.0f, so both are appended instead of emptying the file.
    for (const float value : {-1.0000001f, -0.99999994f}) lib.storeStats(value, path);
    lib.storeStats(-std::numeric_limits<float>::quiet_NaN(), path);
    EXPECT_EQ(readBytes(path), "-1\r\n-1\r\n0\r\n");
    EXPECT_EQ(bits(lib.gatherStats(2, path)), bits(-1.0f));
}

TEST_F(StatsLog, GatherOnAMissingFileCreatesIt) {
    EXPECT_EQ(lib.gatherStats(1, path), -1.0f);
    EXPECT_TRUE(exists(path));
    const std::string other = dir.file("other.log");
    // The file is created even when the count is too low to ask for any number.
    EXPECT_EQ(lib.gatherStats(0, other), -1.0f);
    EXPECT_TRUE(exists(other));
}

TEST_F(StatsLog, ReadsHandWrittenFiles) {
    const struct {
        const char* what;
        std::string bytes;
        int count;
        std::uint32_t value;
    } cases[] = {
        {"several numbers on a line", "1 2 3\n", 3, bits(3.0f)},
        {"blank lines", "\r\n\r\n4\r\n\r\n", 1, bits(4.0f)},
        {"a word stops the reading", "1\r\nabc\r\n3\r\n", 3, bits(1.0f)},
        {"and keeps the number before it, text after it", "1\r\nabc and more text than a token takes\r\n", 2, bits(1.0f)},
        {"the same, read in bulk", "1\r\n2\r\nabc and more text than a token takes\r\n", 3, bits(2.0f)},
        {"a lone sign reads as zero", "5\r\n-\r\n7\r\n", 2, bits(0.0f)},
        {"and stops the reading", "5\r\n-\r\n7\r\n", 3, bits(0.0f)},
        {"overflow", "1e39", 1, bits(FLT_MAX)},
        {"negative overflow", "-1e39", 1, bits(-FLT_MAX)},
        {"underflow to zero", "1e-400", 1, bits(0.0f)},
        {"below the normal range", "1e-40", 1, bits(FLT_MIN)},
        {"negative, below the normal range", "-1e-40", 1, bits(-FLT_MIN)},
        {"25 digits: the first 20", "1234567890123456789012345 7", 2, bits(1.23456789012345678901e19f)},
        {".5", ".5", 1, bits(0.5f)},
        {"5.", "5.", 1, bits(5.0f)},
        {"a sign after the marker", "2.5e+2", 1, bits(250.0f)},
        {"a marker without digits", "5e 6", 2, bits(6.0f)},
        {"a leading plus", "+8", 1, bits(8.0f)},
        {"0x1A ends the text", "1\r\n\x1A" "2\r\n", 2, bits(1.0f)},
        {"nothing readable", "\x1A", 1, bits(-1.0f)},
    };
    for (const auto& c : cases) {
        writeBytes(path, c.bytes);
        EXPECT_EQ(bits(lib.gatherStats(c.count, path)), c.value) << c.what;
    }
}

// An infinity or a NaN stores a text that reads back as a number, so later records stay readable.
TEST_F(StatsLog, NonFiniteValuesKeepLaterRecordsReadable) {
    // Infinity is written as 1e+039, which is above FLT_MAX and so is clamped to it when read
    // back.
    const struct {
        float value;
        const char* text;
        float readsAs;
    } cases[] = {
        {std::numeric_limits<float>::infinity(), "1e+039", FLT_MAX},
        {-std::numeric_limits<float>::infinity(), "-1e+039", -FLT_MAX},
        {std::numeric_limits<float>::quiet_NaN(), "0", 0.0f},
    };
    for (const auto& c : cases) {
        TempDir here;
        const std::string file = here.file("stats.log");
        lib.storeStats(1.0f, file);
        lib.storeStats(c.value, file);
        lib.storeStats(2.0f, file);
        EXPECT_EQ(readBytes(file), std::string("1\r\n") + c.text + "\r\n2\r\n");
        EXPECT_EQ(lib.gatherStats(2, file), c.readsAs);
        EXPECT_EQ(lib.gatherStats(3, file), 2.0f);
    }
}

TEST_F(StatsLog, PathsThatCannotBeOpenedFailSilently) {
    // A directory, a file in a missing folder and an empty path. Both an ordinary value and the
    // reset value are tried on each.
    for (const std::string& bad : {dir.path().string(), dir.file("missing/stats.log"), std::string()}) {
        lib.storeStats(2.5f, bad);
        lib.storeStats(-1.0f, bad);
        EXPECT_EQ(lib.gatherStats(3, bad), -1.0f) << bad;
    }
    EXPECT_FALSE(exists(dir.file("missing")));
}

// A locale whose decimal point is a comma, by its name in the C runtime.
#if defined(_WIN32)
constexpr const char* decimalCommaLocale = "German_Germany.1252";
#else
constexpr const char* decimalCommaLocale = "de_DE.UTF-8";
#endif

// A host's rounding mode and decimal-comma locale change neither the bytes nor the values.
TEST_F(StatsLog, HostSettingsChangeNothing) {
    // A null result means the locale is not installed and the current one stays, so the loop still
    // checks the rounding modes.
    const bool comma = std::setlocale(LC_ALL, decimalCommaLocale) != nullptr;
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        TempDir here;
        const std::string file = here.file("stats.log");
        lib.storeStats(2.5f, file);
        // The nearest float is 33554472, or 3.3554472e+07. Rounding to nearest gives 3.35545,
        // while rounding down or toward zero would give 3.35544.
        lib.storeStats(3.355447e+07f, file);
        lib.storeStats(0.1f, file);
        EXPECT_EQ(readBytes(file), "2.5\r\n3.35545e+007\r\n0.1\r\n") << mode;
        EXPECT_EQ(lib.gatherStats(1, file), 2.5f);
        EXPECT_EQ(bits(lib.gatherStats(2, file)), bits(3.35545e+07f));
        EXPECT_EQ(bits(lib.gatherStats(3, file)), bits(0.1f));
        EXPECT_EQ(std::fegetround(), mode);
    }
    // Both settings outlive the test, so they are put back before the skip below, which returns
    // from the function.
    std::fesetround(FE_TONEAREST);
    std::setlocale(LC_ALL, "C");
    if (!comma) {
        GTEST_SKIP() << "no decimal-comma locale (" << decimalCommaLocale << ") installed; rounding modes checked";
    }
}

}  // namespace
}  // namespace tavrolin::test
