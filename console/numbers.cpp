#include "console/numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"

namespace kartei {

std::string integerText(int value) {
  const std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

std::string printedInteger(int value) { return integerText(value) + " "; }

std::string zeroFilled(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(width - std::min(width, digits.size()), '0') + digits;
}

namespace {

// Walks a text the way numbers are read: blanks, tabs and line feeds are
// passed over wherever they stand, small letters count as capitals, and the
// end of the text reads as the character 0, which continues no number.
class NumberScanner {
 public:
  explicit NumberScanner(std::string_view text) : text_(text) {}

  char peek() {
    while (position_ < text_.size() && isPassedOver(text_[position_])) ++position_;
    if (position_ == text_.size()) return '\0';
    const char c = text_[position_];
    return asciiUpper(c);
  }
  // Takes the character that peek showed.
  void advance() { ++position_; }
  bool accept(char c) {
    if (peek() != c) return false;
    advance();
    return true;
  }

 private:
  static bool isPassedOver(char c) { return c == ' ' || c == '\t' || c == '\n'; }

  std::string_view text_;
  std::size_t position_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of `c` as a digit of `base` (8 or 16), or -1.
int digitValue(char c, int base) {
  int value = -1;
  if (isDigit(c)) value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// After "&": H and hexadecimal digits, O and octal digits, or octal digits,
// taken as the 16 bits of a signed integer.
int readAmpersandValue(NumberScanner& scanner) {
  int base = 8;
  if (scanner.accept('H')) {
    base = 16;
  } else {
    scanner.accept('O');
  }
  long value = 0;
  for (int digit = digitValue(scanner.peek(), base); digit >= 0;
       digit = digitValue(scanner.peek(), base)) {
    scanner.advance();
    value = value * base + digit;
    if (value > 0xFFFF) fail(FailureKind::Overflow);
  }
  return static_cast<int>(value > 0x7FFF ? value - 0x10000 : value);
}

// A decimal number as read: the value of its significant digits (no
// leading zeros; at most 19, which 64 bits hold), how many there are, and
// the power of ten they are scaled by.
struct DecimalDigits {
  std::uint64_t significant = 0;
  std::size_t count = 0;
  int scale = 0;
};

// Beyond this many significant digits further digits only move the point.
constexpr std::size_t kMaxSignificantDigits = 19;
// The exponent digits stop counting here; any larger exponent is far out of
// range either way.
constexpr int kExponentCap = 10000;
constexpr int kLargestDecimalExponent = 38;
constexpr std::size_t kExactDigits = 15;
constexpr bool kDoubleArithmeticRoundsOnce = FLT_EVAL_METHOD == 0;
constexpr std::array<double, 23> kExactPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

void addDigit(DecimalDigits& number, char digit, bool afterPoint) {
  if (number.count == 0 && digit == '0') {
    if (afterPoint) --number.scale;
  } else if (number.count < kMaxSignificantDigits) {
    number.significant = number.significant * 10 + static_cast<std::uint64_t>(digit - '0');
    ++number.count;
    if (afterPoint) --number.scale;
  } else if (!afterPoint) {
    ++number.scale;
  }
}

// Digits with at most one point; a second point ends the number.
DecimalDigits readMantissa(NumberScanner& scanner) {
  DecimalDigits number;
  bool afterPoint = false;
  for (;;) {
    const char c = scanner.peek();
    if (isDigit(c)) {
      addDigit(number, c, afterPoint);
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else {
      return number;
    }
    scanner.advance();
  }
}

// "E" or "D", an optional sign and digits. A type mark ("%", "#", "!") ends
// the number here like any other character that cannot continue it.
int readExponent(NumberScanner& scanner) {
  if (!scanner.accept('E') && !scanner.accept('D')) return 0;
  const bool negative = scanner.accept('-');
  if (!negative) scanner.accept('+');
  int exponent = 0;
  while (isDigit(scanner.peek())) {
    exponent = std::min(exponent * 10 + (scanner.peek() - '0'), kExponentCap);
    scanner.advance();
  }
  return negative ? -exponent : exponent;
}

// The value of the digits: "Overflow" when its decimal exponent is above 38,
// 0 when it is below -38, far under the smallest single.
double decimalValue(const DecimalDigits& number) {
  if (number.count == 0) return 0;
  const int decimalExponent = static_cast<int>(number.count) - 1 + number.scale;
  if (decimalExponent > kLargestDecimalExponent) fail(FailureKind::Overflow);
  if (decimalExponent < -kLargestDecimalExponent) return 0;
  // Up to 15 digits are exact in a double, and so is every power of ten up
  // to 10^22: one multiplication or division then rounds the exact value
  // once, as strtod does, without the text (the values of a report's total
  // mostly go this way). Not where doubles are divided in a wider format
  // (the x87 of i386): rounding from that to double is a second rounding.
  if (kDoubleArithmeticRoundsOnce && number.count <= kExactDigits &&
      std::abs(number.scale) < std::ssize(kExactPowersOfTen)) {
    const auto digits = static_cast<double>(number.significant);
    const double power = kExactPowersOfTen[static_cast<std::size_t>(std::abs(number.scale))];
    return number.scale < 0 ? digits / power : digits * power;
  }
  // The C library's strtod rounds the exact decimal value once, to the
  // nearest double, in integers on every processor (from_chars of GCC 12
  // rounds twice on the x87); in the "C" locale, whose point is ".". That
  // locale is built in: newlocale returns it and allocates nothing.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string text = std::to_string(number.significant) + "e" + std::to_string(number.scale);
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace

double readNumber(std::string_view text) {
  NumberScanner scanner(text);
  const bool negative = scanner.accept('-');
  if (!negative) scanner.accept('+');
  double value = 0;
  if (scanner.accept('&')) {
    value = readAmpersandValue(scanner);
  } else {
    DecimalDigits number = readMantissa(scanner);
    number.scale += readExponent(scanner);
    value = decimalValue(number);
  }
  return negative && value != 0 ? -value : value;
}

std::optional<double> readNumberInRange(std::string_view text) {
  try {
    return readNumber(text);
  } catch (const Failure& failure) {
    if (failure.kind() != FailureKind::Overflow) throw;
    return std::nullopt;
  }
}

bool fitsSingle(double value) { return std::fabs(value) <= std::numeric_limits<float>::max(); }

std::optional<double> readFieldNumber(std::string_view text) {
  const std::optional<double> value = readNumberInRange(text);
  if (!value || !fitsSingle(*value)) return std::nullopt;
  return value;
}

std::optional<double> readStoredNumber(std::string_view text) {
  const double value = readNumber(text);
  if (!fitsSingle(value)) return std::nullopt;
  return value;
}

int roundToInteger(double value) {
  const double rounded = std::round(value);  // halves away from zero
  if (!(rounded >= -32768 && rounded <= 32767)) fail(FailureKind::Overflow);
  return static_cast<int>(rounded);
}

float toSingle(double value) {
  if (!fitsSingle(value)) fail(FailureKind::Overflow);
  return static_cast<float>(value);
}

namespace {

// |value| = m × 2^e, m an integer of 53 bits (of fewer for 0).
struct BinaryParts {
  bool negative = false;
  std::uint64_t m = 0;
  int e = 0;
};

constexpr int kDoubleDigits = std::numeric_limits<double>::digits;  // 53

// frexp and ldexp scale by powers of two: exact on every processor.
BinaryParts partsOf(double value) {
  int e = 0;
  const double fraction = std::frexp(std::fabs(value), &e);  // 0.5 <= fraction < 1
  return {std::signbit(value), static_cast<std::uint64_t>(std::ldexp(fraction, kDoubleDigits)),
          e - kDoubleDigits};
}

// value >> count, the lowest bit set when any bit shifted out was (sticky).
std::uint64_t shiftedRightSticky(std::uint64_t value, int count) {
  if (count == 0) return value;
  if (count >= 64) return value != 0 ? 1 : 0;
  const std::uint64_t lost = value & ((std::uint64_t{1} << count) - 1);
  return (value >> count) | (lost != 0 ? 1 : 0);
}

// x + y rounded once to the nearest double (half to even), in integers as
// an adder does: the smaller aligned to the larger with three bits more,
// the last of them sticky, which is enough to round a sum or difference
// correctly.
double exactDoubleSum(double x, double y) {
  if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
  if (y == 0) return x + y;  // exact anywhere
  constexpr int kGuardBits = 3;
  constexpr int kWidth = kDoubleDigits + kGuardBits;
  const BinaryParts larger = partsOf(x);
  const BinaryParts smaller = partsOf(y);
  const std::uint64_t a = larger.m << kGuardBits;
  const std::uint64_t b = shiftedRightSticky(smaller.m << kGuardBits, larger.e - smaller.e);
  std::uint64_t sum = larger.negative == smaller.negative ? a + b : a - b;  // |x| >= |y|: a >= b
  if (sum == 0) return 0;
  int e = larger.e - kGuardBits;
  const auto width = static_cast<int>(std::bit_width(sum));
  if (width > kWidth) {
    sum = shiftedRightSticky(sum, width - kWidth);
  } else {
    sum <<= kWidth - width;  // only a cancellation needs this, and it lost no bit
  }
  e += width - kWidth;
  std::uint64_t m = sum >> kGuardBits;
  const std::uint64_t rest = sum & ((std::uint64_t{1} << kGuardBits) - 1);
  constexpr std::uint64_t kHalf = std::uint64_t{1} << (kGuardBits - 1);
  if (rest > kHalf || (rest == kHalf && m % 2 == 1)) ++m;  // 2^53 still exact
  const double magnitude = std::ldexp(static_cast<double>(m), e + kGuardBits);
  return larger.negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<float> singleSum(float total, double value) {
  // Where the processor adds in a wider format (the x87 of i386), the sum
  // would be rounded twice on its way to double.
  const double sum = kDoubleArithmeticRoundsOnce ? static_cast<double>(total) + value
                                                 : exactDoubleSum(total, value);
  if (!fitsSingle(sum)) return std::nullopt;
  return static_cast<float>(sum);
}

std::string patternThreeDigits(int value) {
  const std::string digits = std::to_string(value);
  if (digits.size() > 3) return "%" + digits;
  return std::string(3 - digits.size(), ' ') + digits;
}

std::string patternTenCharacters(std::string_view text) {
  std::string field(text.substr(0, 10));
  field.resize(10, ' ');
  return field;
}

namespace {

// The digits of a single as the total pattern takes them: |x| = d × 10^(-k),
// with 2^(E-1) <= |x| < 2^E, k = ceil((25 - E) × 0.30103) and d = |x| × 10^k
// rounded half to even, which gives 8 or 9 digits.
struct SingleDigits {
  std::uint64_t d = 0;
  int k = 0;
};

// ceil(n × 0.30103), in integers so that no rounding can move it.
int ceilTimesLog10Of2(int n) {
  const int product = n * 30103;
  return product / 100000 + (product % 100000 > 0 ? 1 : 0);
}

std::uint64_t powerOfTen(int exponent) {
  std::uint64_t power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// numerator / divisor, rounded half to even.
std::uint64_t quotientHalfToEven(std::uint64_t numerator, std::uint64_t divisor) {
  const std::uint64_t quotient = numerator / divisor;
  const std::uint64_t twiceRest = numerator % divisor * 2;
  const bool up = twiceRest > divisor || (twiceRest == divisor && quotient % 2 == 1);
  return quotient + (up ? 1 : 0);
}

// Below this a total shows 0.00 whatever the last of its digits: even
// rounded up, d × 10^(-k) stays under 0.001.
constexpr float kSmallestShownDigits = 0x1p-10f;

// Exactly, in 64-bit integers, for a magnitude below 10^10 (the fixed
// form): |x| = m × 2^q with m the 24 bits of the single. For |x| >= 2^-10
// (k <= 11) m × 10^k stays below 2^61, and where q >= 0 (|x| >= 2^23,
// k <= 1) m × 2^q × 10^k below 2^38; where k < 0, 10^-k is at most 100.
SingleDigits singleDigits(float magnitude) {
  if (magnitude < kSmallestShownDigits) return {};
  int e = 0;
  const float fraction = std::frexp(magnitude, &e);  // 2^(e-1) <= magnitude < 2^e
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 24));
  const int q = e - 24;
  const int k = ceilTimesLog10Of2(25 - e);
  const std::uint64_t numerator = (m << std::max(q, 0)) * powerOfTen(std::max(k, 0));
  const std::uint64_t divisor = (std::uint64_t{1} << std::max(-q, 0)) * powerOfTen(std::max(-k, 0));
  return {quotientHalfToEven(numerator, divisor), k};
}

// The value in hundredths: the digits down to the second decimal, one unit
// more when the first digit dropped is 5 or more, zeros for positions beyond
// the digits.
std::uint64_t hundredths(SingleDigits digits) {
  std::uint64_t d = digits.d;
  if (digits.k <= 2) {
    for (int k = digits.k; k < 2; ++k) d *= 10;
    return d;
  }
  for (int k = digits.k; k > 3; --k) d /= 10;  // every dropped digit but the first
  return d / 10 + (d % 10 >= 5 ? 1 : 0);
}

// 1234567 as "1,234,567".
std::string groupedDigits(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string fixedTotal(float magnitude) {
  const std::uint64_t h = hundredths(singleDigits(magnitude));
  const std::uint64_t cents = h % 100;
  return groupedDigits(h / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents);
}

// Totals from here on are written in exponent form with the seven
// significant digits of a single, as %1.234568E+10.
constexpr float kExponentFormFrom = 1e10f;

std::string exponentTotal(float magnitude) {
  char text[32];
  const auto end =
      std::to_chars(std::begin(text), std::end(text), magnitude, std::chars_format::scientific, 6)
          .ptr;
  return asciiUpper(std::string_view(text, static_cast<std::size_t>(end - text)));
}

constexpr std::size_t kTotalWidth = 12;

// The number right-aligned in 12 columns, or in full after "%" when it needs
// more.
std::string alignedTotal(float magnitude) {
  if (!(magnitude < kExponentFormFrom)) return std::string("%") + exponentTotal(magnitude);
  const std::string number = fixedTotal(magnitude);
  if (number.size() > kTotalWidth) return std::string("%") + number;
  return std::string(kTotalWidth - number.size(), ' ') + number;
}

}  // namespace

std::string patternTotal(float value) {
  const char sign = value < 0 ? '-' : ' ';
  return ' ' + alignedTotal(std::fabs(value)) + sign;
}

}  // namespace kartei
