// How numbers become text and text becomes numbers.
//
// Number kinds: integer (16-bit, -32768 to 32767), single (float) and double.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartei {

// Sign position and digits: " 7" for 7, "-7" for -7, " 0" for 0.
std::string integerText(int value);
// The printed integer: integerText and one blank (" 7 ").
std::string printedInteger(int value);
// The digits of a value that is not negative, with "0"s in front to make at
// least `width` characters: 7 in 4 gives "0007".
std::string zeroFilled(int value, std::size_t width);

// Reads the number at the start of `text` (blanks, tabs and line feeds
// skipped anywhere; one sign; one point; "%", "#", "!" end it; exponents
// with E or D; &H, &O and & forms as 16-bit signed values). No digits gives
// 0. An exponent above 38, or more than 16 bits after "&", is "Overflow";
// a number below 1E-38 reads as 0. A sign may stand before "&".
double readNumber(std::string_view text);

// readNumber's value, or nothing where readNumber would be "Overflow".
std::optional<double> readNumberInRange(std::string_view text);

// True when `value` lies within the range of a single (toSingle takes it).
bool fitsSingle(double value);

// Whether a typed answer is a number of a numeric field: readNumber's
// value, or nothing when the text is too large to read or to round to a
// single (40 nines are).
std::optional<double> readFieldNumber(std::string_view text);

// The value of a numeric field's stored text as reports total and compare
// it: readNumber's value ("Overflow" where readNumber fails, as for 1E39),
// or nothing when no single holds it (5E38).
std::optional<double> readStoredNumber(std::string_view text);

// Nearest integer, halves away from zero; outside -32768..32767 "Overflow".
int roundToInteger(double value);

// The nearest single to `value` ("Overflow" outside the single range).
float toSingle(double value);

// total + value as a report adds a number to a column's total: the sum
// formed in double precision, then rounded to single; nothing where it lies
// beyond the range of a single.
std::optional<float> singleSum(float total, double value);

// The three output patterns; the caller writes the result unchanged.
// "###": right-aligned in 3 columns; wider numbers in full with "%" before.
std::string patternThreeDigits(int value);
// "\        \": the first 10 characters, filled with blanks to 10.
std::string patternTenCharacters(std::string_view text);
// " ########,.##-": a blank, the value with two decimals and commas,
// right-aligned in 12 ("%" and the number in full when it needs more), then
// "-" for a negative value or a blank. From 10,000,000,000 on the number is
// "%" and seven significant digits in exponent form: " %1.234568E+10 ".
std::string patternTotal(float value);

}  // namespace kartei
