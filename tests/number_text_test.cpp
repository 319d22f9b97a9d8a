// SPDX-License-Identifier: MIT
#include "number_text.h"
#include "number_value.h"

#include "rounding_modes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tavrolin {
namespace {

struct TextCase {
    std::uint32_t bits;  // the float, as its bit pattern
    std::string_view text;
};

// Writes into a buffer filled with a marker, so that stray bytes past the text show up.
std::string textOf(std::uint32_t bits) {
    std::array<char, maxNumberText + 8> buffer;
    buffer.fill('#');
    const std::size_t length = writeNumberText(std::bit_cast<float>(bits), buffer.data());
    EXPECT_LE(length, maxNumberText);
    for (std::size_t i = length; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << "at " << i;
    return std::string(buffer.data(), length);
}

// Also checks that writing raises no floating-point exception flag (on x87 a subnormal
// operand would raise one).
void expectTexts(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(textOf(c.bits), c.text) << "bits 0x" << std::hex << c.bits;
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << "bits 0x" << std::hex << c.bits;
    }
}

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Every case runs under each rounding mode; the mode must be unchanged afterwards.
class NumberText : public test::UnderRoundingMode {};

TEST_P(NumberText, RoundsToSixDigitsInFixedOrExponentLayout) {
    expectTexts({
        {bitsOf(2.5f), "2.5"},
        {bitsOf(100.0f), "100"},
        {bitsOf(123456.0f), "123456"},
        {bitsOf(1234567.0f), "1.23457e+006"},
        {bitsOf(1234565.0f), "1.23457e+006"},  // a seventh digit of exactly 5 rounds up
        {bitsOf(0.1f), "0.1"},
        {bitsOf(3.14159265f), "3.14159"},
        {bitsOf(123.456f), "123.456"},
        {bitsOf(-0.5f), "-0.5"},
        {bitsOf(1e38f), "1e+038"},
        {bitsOf(std::numeric_limits<float>::max()), "3.40282e+038"},
        {bitsOf(-std::numeric_limits<float>::min()), "-1.17549e-038"},  // the longest text
        {bitsOf(9.99994e-05f), "9.99994e-005"},
        {0x0000'0001, "1.4013e-045"},        // the smallest subnormal
        {bitsOf(1e-40f), "9.99995e-041"},    // a subnormal
    });
}

TEST_P(NumberText, CarriesIntoANewLeadingDigit) {
    expectTexts({
        {bitsOf(999999.5f), "1e+006"},       // fixed becomes exponent form
        {bitsOf(999999.375f), "999999"},
        {bitsOf(1e6f), "1e+006"},            // a power of ten just past the first scaling
        {bitsOf(99999.953125f), "100000"},   // stays fixed at the edge
        {bitsOf(0.0001f), "0.0001"},         // 9.99999997e-05: exponent becomes fixed form
        {bitsOf(0.00001f), "1e-005"},        // 9.99999997e-06 stays in exponent form
        {bitsOf(-1.0000001f), "-1"},
        {bitsOf(-0.99999994f), "-1"},
    });
}

TEST_P(NumberText, WritesZerosNaNsAndInfinitiesAsFixedTexts) {
    expectTexts({
        {0x0000'0000, "0"},
        {0x8000'0000, "0"},
        {0x7F80'0000, "1e+039"},
        {0xFF80'0000, "-1e+039"},
        {0x7FC0'0000, "0"},
        {0xFFC0'0000, "0"},
        {0x7F80'0001, "0"},  // signalling
        {0x7FC1'2345, "0"},
        {0xFFFF'FFFF, "0"},
    });
}

INSTANTIATE_TEST_SUITE_P(AllRoundingModes, NumberText, test::allRoundingModes, test::roundingModeName);

// Neither direction may follow a locale whose decimal separator is a comma.
TEST(NumberTextLocale, IgnoresADecimalCommaLocale) {
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                             "fr_FR", "nl_NL.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            found = name;
            break;
        }
    }
    if (found == nullptr) {
        std::setlocale(LC_ALL, "C");
        GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE, fr_FR, nl_NL, "
                        "ru_RU, es_ES, it_IT)";
    }
    std::array<char, maxNumberText> buffer{};
    const std::size_t length = writeNumberText(-2.5e-7f, buffer.data());
    const std::uint32_t half = bitsOf(numberValue("2.5"));
    const std::uint32_t cut = bitsOf(numberValue("2,5"));
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(std::string_view(buffer.data(), length), "-2.5e-007") << "under " << found;
    EXPECT_EQ(half, bitsOf(2.5f)) << "under " << found;
    EXPECT_EQ(cut, bitsOf(2.0f)) << "under " << found;
}

}  // namespace
}  // namespace tavrolin
