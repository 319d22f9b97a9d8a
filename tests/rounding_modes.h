// SPDX-License-Identifier: MIT
// Tests that run under each of the four rounding modes of the calling thread.
#ifndef TAVROLIN_TEST_ROUNDING_MODES_H
#define TAVROLIN_TEST_ROUNDING_MODES_H

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

namespace tavrolin::test {

// Sets the mode for each test, and checks that the code under test left it as it was.
class UnderRoundingMode : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_EQ(std::fesetround(GetParam()), 0); }
    void TearDown() override {
        EXPECT_EQ(std::fegetround(), GetParam());
        std::fesetround(FE_TONEAREST);
    }
};

inline const auto allRoundingModes = ::testing::Values(FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO);

inline std::string roundingModeName(const ::testing::TestParamInfo<int>& mode) {
    switch (mode.param) {
    case FE_UPWARD: return "Upward";
    case FE_DOWNWARD: return "Downward";
    case FE_TOWARDZERO: return "TowardZero";
    default: return "ToNearest";
    }
}

}  // namespace tavrolin::test

#endif
