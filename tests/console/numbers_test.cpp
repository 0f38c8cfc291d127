/*
 * Checks how numbers are read from text, rounded to 16-bit integers and singles, added up, and
 * laid out for screen and print. Most tests walk a table of inputs and exact outputs, with a trace
 * that names the failing row. Reading is lenient: it takes the number at the start of a text and
 * gives 0 where there is none. Values out of range are reported in two ways, as an Overflow
 * failure or as an empty optional, and the tests fix which function does which.
 */
#include "console/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

using testing::failureOf;

// The first place holds a minus or, for zero and above, a blank. The printed form adds one blank
// behind, so 7 becomes three characters. The last two rows are the ends of the 16-bit range.
TEST(IntegerTextTest, SignPositionDigitsAndTheTrailingBlank) {
  struct Row {
    int value;
    std::string text;
  };
  const std::vector<Row> rows = {
      {7, " 7"}, {-7, "-7"}, {0, " 0"}, {12345, " 12345"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(integerText(row.value), row.text);
    EXPECT_EQ(printedInteger(row.value), row.text + " ");
  }
}

TEST(ReadNumberTest, ReadsTheNumberAtTheStartOfTheText) {
  struct Row {
    const char* what;
    std::string text;
    double value;
  };
  // Blanks, tabs and line feeds are skipped even between digits, and the first character that
  // cannot go on the number ends it. Hexadecimal and octal digits fill 16 bits with a sign: FFFF
  // is 65535 - 65536 = -1, and 8000 is 32768 - 65536 = -32768. Past 19 significant digits the rest
  // count as places only: 123456789012345678999 keeps 1234567890123456789 and gains two zeros.
  const std::vector<Row> rows = {
      {"plain digits", "12", 12},
      {"between blanks", "  12  ", 12},
      {"a blank between digits", "1 2", 12},
      {"tabs and line feeds are passed over", "\t1\n2", 12},
      {"letters end the number", "12abc", 12},
      {"empty text", "", 0},
      {"no digits", "abc", 0},
      {"a lone minus sign", "-", 0},
      {"a lone point", ".", 0},
      {"a dollar sign first", "$5", 0},
      {"minus and a point", "-.5", -0.5},
      {"plus is passed over", "+5", 5},
      {"only one sign", "--5", 0},
      {"only one sign, mixed", "+-5", 0},
      {"decimals and trailing blanks", " 12.50   ", 12.5},
      {"a second point ends the number", "1.2.3", 1.2},
      {"a minus after digits ends it", "12-3", 12},
      {"one letter ends it", "7x", 7},
      {"E exponent", "1.5E3", 1500},
      {"small e with blanks", "1.5 e 2", 150},
      {"D exponent", "1.5D2", 150},
      {"exponent with plus", "1.5E+2", 150},
      {"negative exponent", "2e-3", 0.002},
      {"exponent without digits", "1.5E", 1.5},
      {"an exponent alone", "E5", 0},
      {"a zero with a huge exponent", "0E99", 0},
      {"percent ends the number", "12%3", 12},
      {"hash ends the number", "12#5", 12},
      {"exclamation mark ends the number", "12!5", 12},
      {"hexadecimal", "&H10", 16},
      {"hexadecimal in small letters", "&hff", 255},
      {"all 16 bits set is -1", "&HFFFF", -1},
      {"the largest positive 16 bits", "&H7FFF", 32767},
      {"the sign bit alone", "&H8000", -32768},
      {"octal with O", "&O17", 15},
      {"octal without O", "&17", 15},
      {"16 bits of octal", "&O177777", -1},
      {"8 is no octal digit", "&18", 1},
      {"an ampersand without digits", "&H", 0},
      {"a sign before the ampersand", "-&H10", -16},
      {"the largest exponent", "1E38", 1e38},
      {"a point moves the exponent", "0.1E39", 1e38},
      {"far below the smallest single", "1E-50", 0},
      {"leading zeros are not significant", "0000000000000000000000001", 1},
      {"digits beyond 19 only move the point", "123456789012345678999", 123456789012345678900.0},
      {"decimals beyond 19 digits are dropped", "0.12345678901234567899", 0.1234567890123456789},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Compared exactly, without a tolerance: the expected literals are the nearest doubles
    // themselves.
    EXPECT_EQ(readNumber(row.text), row.value) << "text: \"" << row.text << "\"";
  }
}

TEST(ReadNumberTest, EveryDecimalRoundsOnceToTheNearestDouble) {
  // Short values take a quicker way than long ones; both must give what a
  // correctly rounding reading of the same digits gives: the C library's
  // strtod, which rounds in integers on every processor (the test does not
  // change the "C" locale).
  std::mt19937 random(20261224);
  for (int i = 0; i < 200000; ++i) {
    // 1 to 19 digits. With more, readNumber would drop digits that strtod still takes into
    // account, and the two could rightly differ.
    const int length = 1 + static_cast<int>(random() % 19);  // the digits that count
    std::string digits;
    for (int d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
    // From 0 to length, so the point may also stand before the first digit or after the last.
    const int point = static_cast<int>(random() % static_cast<unsigned>(length + 1));
    std::string text = digits.substr(0, static_cast<std::size_t>(point)) + "." +
                       digits.substr(static_cast<std::size_t>(point));
    // About a quarter get an exponent from -18 to 18. Nineteen digits before the point are below
    // 1E19, so the largest value stays below 1E37 and cannot overflow.
    if (random() % 4 == 0) text += "E" + std::to_string(static_cast<int>(random() % 37) - 18);
    // Stops at the first difference, which would otherwise be followed by a flood of others.
    ASSERT_EQ(readNumber(text), std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST(ReadNumberTest, TooLargeNumbersOverflow) {
  struct Row {
    const char* what;
    std::string text;
  };
  // Each decimal row has 40 places before the point, one more than 1E38 has. Both 17-bit rows are
  // 65536, one more than 16 bits can hold.
  const std::vector<Row> rows = {
      {"exponent 39", "1E39"},
      {"two digits before exponent 38", "10E38"},
      {"forty digits", "1000000000000000000000000000000000000000"},
      {"17 bits of hexadecimal", "&H10000"},
      {"17 bits of octal", "&O200000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(failureOf([&] { readNumber(row.text); }), FailureKind::Overflow);
  }
}

TEST(RoundToIntegerTest, HalvesGoAwayFromZero) {
  struct Row {
    double value;
    int rounded;
  };
  // The last two rows lie outside the 16-bit range before rounding but inside it after, so the
  // limit applies to the rounded value.
  const std::vector<Row> rows = {
      {2.5, 3},   {-2.5, -3},       {0.49, 0},          {2.4999, 2},
      {-0.5, -1}, {32767.4, 32767}, {-32768.4, -32768},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(roundToInteger(row.value), row.rounded);
  }
}

TEST(RoundToIntegerTest, ResultsOutsideSixteenBitsOverflow) {
  // 32767.5 would round to 32768 and -32768.5 to -32769, each one step too far. NaN compares false
  // with any bound, so a check that only asks whether the value is too large or too small would
  // let it through.
  for (double value : {40000.0, 32767.5, -32768.5, std::nan("")}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(failureOf([&] { roundToInteger(value); }), FailureKind::Overflow);
  }
}

TEST(ToSingleTest, NearestSingleOrOverflow) {
  EXPECT_EQ(toSingle(2.675), 2.675f);
  EXPECT_EQ(toSingle(-1e38), -1e38f);
  // The largest single is about 3.4028E38: 1E38 fits, 1E39 does not.
  EXPECT_EQ(failureOf([] { toSingle(1e39); }), FailureKind::Overflow);
  EXPECT_EQ(failureOf([] { toSingle(-1e39); }), FailureKind::Overflow);
}

// A sum beyond the singles gives an empty optional and not a failure: 3E38 + 4E37 = 3.4E38 still
// fits, 3E38 + 1E38 = 4E38 does not.
TEST(SingleSumTest, TheSumIsFormedInDoubleThenRoundedToSingle) {
  struct Row {
    const char* what;
    float total;
    double value;
    std::optional<float> sum;
  };
  const std::vector<Row> rows = {
      {"cents", 12.5f, 0.25, 12.75f},
      {"a negative value", 3, -5, -2.0f},
      // 16777217.00000001 lies above the half between the singles 16777216
      // and 16777218; the value alone rounded to single (1) would tie to even.
      {"rounded once from the double sum", 16777216.0f, 1.00000001, 16777218.0f},
      // 20001609 + 2^-40 × 1.33 is 20001609 as a double, a tie between two
      // singles that goes to the even one; rounded from a wider sum it would
      // go up.
      {"the double sum, not a wider one", 0x1.54e41p-40f, 20001609.0, 20001608.0f},
      {"a sum that cancels", 0.1f, -static_cast<double>(0.1f), 0.0f},
      {"the largest single", 3e38f, 4e37, 3.4e38f},
      {"beyond every single", 3e38f, 1e38, std::nullopt},
      {"beyond on the negative side", -3e38f, -1e38, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(singleSum(row.total, row.value), row.sum);
  }
}

// A typed answer that is no number is refused; a stored one that is too
// large to read is "Overflow" to the report that meets it.
TEST(ReadFieldNumberTest, NothingForATextThatIsNoNumberOfTheSystem) {
  // value is what readFieldNumber gives. storedOverflows marks the texts for which
  // readStoredNumber fails instead of returning that same value.
  struct Row {
    std::string text;
    std::optional<double> value;
    bool storedOverflows;
  };
  // There are two limits. A text with up to 39 digits before the point can be read, but the result
  // must also fit a single. 34 and 37 zeros pass both, 39 nines pass only the first and give
  // nothing without a failure, and 40 nines fail at the first.
  const std::vector<Row> rows = {
      {"12.50", 12.5, false},
      {"", 0, false},
      {"34" + std::string(37, '0'), 3.4e38, false},
      {"-34" + std::string(37, '0'), -3.4e38, false},
      {std::string(39, '9'), std::nullopt, false},  // read, but beyond every single
      {std::string(40, '9'), std::nullopt, true},   // too large to read
      {"9E99", std::nullopt, true},
      {"&H10000", std::nullopt, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(readFieldNumber(row.text), row.value);
    if (row.storedOverflows) {
      EXPECT_EQ(failureOf([&] { readStoredNumber(row.text); }), FailureKind::Overflow);
    } else {
      EXPECT_EQ(readStoredNumber(row.text), row.value);
    }
  }
  // This reader applies the first limit alone, so 39 nines have a value here although no single
  // can hold them.
  EXPECT_TRUE(readNumberInRange(std::string(39, '9')).has_value());
  EXPECT_EQ(readNumberInRange(std::string(40, '9')), std::nullopt);
}

TEST(PatternTest, ThreeDigits) {
  struct Row {
    int value;
    std::string output;
  };
  // The minus takes one of the three places, so -42 fits and -100 does not. A number that is too
  // wide is printed in full behind a percent sign, not cut.
  const std::vector<Row> rows = {
      {5, "  5"},  {42, " 42"},  {0, "  0"},      {999, "999"},
      {-5, " -5"}, {-42, "-42"}, {1000, "%1000"}, {-100, "%-100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(patternThreeDigits(row.value), row.output);
  }
}

TEST(PatternTest, TenCharacters) {
  EXPECT_EQ(patternTenCharacters("AMOUNT#"), "AMOUNT#   ");
  // Text that is too long is cut at ten characters, with no percent sign as numbers have.
  EXPECT_EQ(patternTenCharacters("ABCDEFGHIJKL"), "ABCDEFGHIJ");
  EXPECT_EQ(patternTenCharacters(""), std::string(10, ' '));
}

TEST(PatternTest, Total) {
  struct Row {
    const char* what;
    float value;
    std::string output;
  };
  // A value that fits fills 14 characters, the last of them a minus or a blank. Cents are rounded
  // from a limited run of decimal digits and not from the exact single, so 2.67499995 gives 2.68
  // and 2097152.25 ends in 20. The sign is that of the value before rounding, hence 0.00 with a
  // minus for -0.004. From eight integer digits on the text grows behind a percent sign, and from
  // 1E10 on it changes to seven digits with an exponent.
  const std::vector<Row> rows = {
      {"zero", 0.0f, "         0.00 "},
      {"a half", 0.5f, "         0.50 "},
      {"an exact half of a cent rounds up", 0.125f, "         0.13 "},
      {"2.675 is held as 2.67499995, whose nine digits round up", 2.675f, "         2.68 "},
      {"0.005 is held as 0.004999999888, whose digits stay below the half", 0.005f,
       "         0.00 "},
      {"carrying through every digit", 99.999f, "       100.00 "},
      {"thousands", 1234.5f, "     1,234.50 "},
      {"negative", -1234.5f, "     1,234.50-"},
      {"millions", 1234567.875f, " 1,234,567.88 "},
      {"a tie in the digits goes to the even one (20971522.5)", 2097152.25f, " 2,097,152.20 "},
      {"negative rounding to zero keeps its sign", -0.004f, "         0.00-"},
      {"the widest that fits", 9999999.0f, " 9,999,999.00 "},
      {"eight integer digits need the percent sign", 10000000.0f, " %10,000,000.00 "},
      {"twelve million keeps its separators behind the percent sign", 12345678.0f,
       " %12,345,678.00 "},
      {"the largest single below ten thousand million", 9999998976.0f, " %9,999,999,000.00 "},
      {"ten thousand million in exponent form", 1e10f, " %1.000000E+10 "},
      {"negative in exponent form", -12345678901.0f, " %1.234568E+10-"},
      {"the largest single", std::numeric_limits<float>::max(), " %3.402823E+38 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(patternTotal(row.value), row.output);
  }
}

}  // namespace
}  // namespace kartei
