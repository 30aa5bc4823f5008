// ctest label: quick

#include "lord/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/param_names.h"

namespace {

// Covers both directions between numbers and text. Numbers are written bare, or with a blank where
// a minus would stand. Text goes through ReadNumber, which a table drives through rounding,
// exponents, trailing junk and the range limits. No row expects an error: a line that doesn't
// begin with a number gives 0, and a value out of range gives the nearest int64_t limit.
TEST(NumberFormsTest, BareAndSigned) {
  EXPECT_EQ(BareNumber(1234), "1234");
  EXPECT_EQ(BareNumber(-56), "-56");
  EXPECT_EQ(BareNumber(0), "0");
  EXPECT_EQ(SignedNumber(1234), " 1234");
  EXPECT_EQ(SignedNumber(0), " 0");
  EXPECT_EQ(SignedNumber(-56), "-56");
  // The lowest int32_t has no positive counterpart, so code that negates first would overflow
  // here.
  EXPECT_EQ(SignedNumber(std::numeric_limits<int32_t>::min()), "-2147483648");
}

struct AmountCase {
  std::string line;
  int64_t amount;
};

void PrintTo(const AmountCase& c, std::ostream* os) {
  PrintFields(os, "line", c.line, "amount", c.amount);
}

class ReadNumberTest : public ::testing::TestWithParam<AmountCase> {};

TEST_P(ReadNumberTest, ReadsTheNumberTheLineBeginsWith) {
  // The quotes make blanks in the line visible when a row fails.
  EXPECT_EQ(ReadNumber(GetParam().line), GetParam().amount) << '"' << GetParam().line << '"';
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Halves go to the even neighbour: "2.5" gives 2 and "3.5" gives 4, while "0.51" gives 1. The
// exponent counts before rounding, so "25e-1" is 2.5 and gives 2. An exponent mark without digits
// is ignored, as in "1e+". Test names come from the line and must be unique, so no line may appear
// twice.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadNumberTest,
    ::testing::Values(
        AmountCase{"", 0}, AmountCase{"abc", 0}, AmountCase{"12abc", 12}, AmountCase{"1e2", 100},
        AmountCase{"1E2", 100}, AmountCase{"2.5", 2}, AmountCase{"3.5", 4}, AmountCase{"-2.5", -2},
        AmountCase{"-3.5", -4}, AmountCase{"0.5", 0}, AmountCase{"0.51", 1},
        AmountCase{"0.5000000000000000000001", 1}, AmountCase{"2.4999999", 2},
        AmountCase{"   42", 42}, AmountCase{"+7", 7}, AmountCase{"-7", -7}, AmountCase{".5", 0},
        AmountCase{".6", 1}, AmountCase{"5.", 5}, AmountCase{".", 0}, AmountCase{"-", 0},
        AmountCase{"--5", 0}, AmountCase{"e5", 0}, AmountCase{"1e", 1}, AmountCase{"1e+", 1},
        AmountCase{"1e+2x", 100}, AmountCase{"25e-1", 2}, AmountCase{"35e-1", 4},
        AmountCase{"1e-5", 0}, AmountCase{"1.5e1", 15}, AmountCase{"12 34", 12},
        AmountCase{"0x10", 0}, AmountCase{"38400 BPS", 38400}, AmountCase{"x12", 0},
        AmountCase{"2147483648", 2147483648LL}, AmountCase{"-2147483649", -2147483649LL},
        AmountCase{"000000000000000000000000123", 123}, AmountCase{"9223372036854775807", kMax},
        AmountCase{"99999999999999999999", kMax}, AmountCase{"-99999999999999999999", kMin},
        AmountCase{"1e999999999999999", kMax}, AmountCase{"1e-999999999999999", 0},
        AmountCase{"0e999999999", 0}, AmountCase{"999999999999999999", 999999999999999999LL},
        AmountCase{"1000000000000000000", 1000000000000000000LL},
        AmountCase{"1e18", 1000000000000000000LL},
        AmountCase{"-1000000000000000000", -1000000000000000000LL},
        AmountCase{"9223372036854775806", kMax - 1}, AmountCase{"9223372036854775806.5", kMax - 1},
        AmountCase{"9223372036854775808", kMax}, AmountCase{"-9223372036854775807", kMin + 1},
        AmountCase{"-9223372036854775808", kMin}, AmountCase{"-9223372036854775809", kMin}),
    NamedBy([](const AmountCase& c) { return BytesName(c.line); }));

}  // namespace
