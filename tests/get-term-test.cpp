#include <cstdint>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

// The program itself, so that the tests see getTerm exactly as it is declared
// there. Its main is renamed so as not to clash with GoogleTest's; the headers
// above come first so that the rename touches nothing but the program.
#define main sequenceReportMain
#include "../main.cpp"
#undef main

namespace {

class GetTermInRange : public testing::TestWithParam<int32_t> {};

TEST_P(GetTermInRange, IsThreeToThePowerOfOneLessThanThePosition) {
  int32_t n = GetParam();
  int64_t expected = 1;
  for (int32_t i = 1; i < n; ++i) {
    expected *= 3;
  }
  EXPECT_EQ(getTerm(n), expected);
}

// 1 is the base case; 20 is the last position whose term fits.
INSTANTIATE_TEST_SUITE_P(Positions, GetTermInRange, testing::Range(1, 21));

struct OutOfRange {
  int32_t n;
  int32_t expected;
};

void PrintTo(const OutOfRange &c, std::ostream *os) {
  *os << "position " << c.n;
}

class GetTermOutOfRange : public testing::TestWithParam<OutOfRange> {};

TEST_P(GetTermOutOfRange, AnswersWithoutRecursingOrOverflowing) {
  EXPECT_EQ(getTerm(GetParam().n), GetParam().expected);
}

constexpr int32_t intMin = std::numeric_limits<int32_t>::min();
constexpr int32_t intMax = std::numeric_limits<int32_t>::max();

// Below 1 the term's integer part is 0; above 20 the term saturates.
INSTANTIATE_TEST_SUITE_P(Positions, GetTermOutOfRange,
                         testing::Values(OutOfRange{0, 0}, OutOfRange{-1, 0},
                                         OutOfRange{intMin, 0},
                                         OutOfRange{21, intMax},
                                         OutOfRange{intMax, intMax}));

} // namespace
