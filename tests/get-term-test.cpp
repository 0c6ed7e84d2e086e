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

struct Case {
  int32_t n;
  int32_t expected;
};

void PrintTo(const Case &c, std::ostream *os) { *os << "position " << c.n; }

class GetTerm : public testing::TestWithParam<Case> {};

TEST_P(GetTerm, AnswersTheTermAtThePosition) {
  EXPECT_EQ(getTerm(GetParam().n), GetParam().expected);
}

constexpr int32_t intMin = std::numeric_limits<int32_t>::min();
constexpr int32_t intMax = std::numeric_limits<int32_t>::max();

// 1 is the base case, 5 the position the program reports, and 20 the last
// position whose term fits.
INSTANTIATE_TEST_SUITE_P(
    InRange, GetTerm,
    testing::Values(Case{1, 1}, Case{2, 3}, Case{3, 9}, Case{4, 27},
                    Case{5, 81}, Case{6, 243}, Case{7, 729}, Case{8, 2187},
                    Case{9, 6561}, Case{10, 19683}, Case{11, 59049},
                    Case{12, 177147}, Case{13, 531441}, Case{14, 1594323},
                    Case{15, 4782969}, Case{16, 14348907}, Case{17, 43046721},
                    Case{18, 129140163}, Case{19, 387420489},
                    Case{20, 1162261467}));

// Answered without recursing or overflowing: below 1 the term's integer part
// is 0; above 20 the term saturates.
INSTANTIATE_TEST_SUITE_P(OutOfRange, GetTerm,
                         testing::Values(Case{0, 0}, Case{-1, 0},
                                         Case{intMin, 0}, Case{21, intMax},
                                         Case{intMax, intMax}));

} // namespace
