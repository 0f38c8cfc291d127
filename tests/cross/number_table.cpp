// The number table: what the reading, rounding and totalling of numbers
// give for a fixed set of many inputs, one line each, every value as the
// bits it is held in. tests/cross/run.sh compares the table of each
// architecture with the one of the machine it runs on: they must be the
// same bytes.
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "console/numbers.h"
#include "platform/ground/failure.h"

namespace {

using kartei::Failure;

// std::mt19937's numbers are the same everywhere: the standard fixes them.
std::mt19937 random(20261225);

std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(random()) % bound; }

// A decimal text of up to 19 digits with a point and, now and then, an
// exponent far enough to reach either end of the range.
std::string decimalText() {
  std::string digits;
  const std::uint32_t length = 1 + below(19);
  for (std::uint32_t d = 0; d < length; ++d) digits += static_cast<char>('0' + below(10));
  const std::uint32_t point = below(length + 1);
  std::string text =
      (below(4) == 0 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
  if (below(3) == 0) text += "E" + std::to_string(static_cast<int>(below(81)) - 40);
  return text;
}

std::string bits(double value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, std::bit_cast<std::uint64_t>(value));
  return text;
}

std::string bits(float value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08" PRIx32, std::bit_cast<std::uint32_t>(value));
  return text;
}

// A single of any magnitude that a total can have, from the bits up.
float anySingle() {
  const std::uint32_t largest = std::bit_cast<std::uint32_t>(3.4e38f);
  return std::bit_cast<float>(below(largest) | (below(2) == 0 ? 0x80000000u : 0u));
}

// A single that the fixed form of a total shows: below 10^10, half of them
// read from a text with cents.
float shownSingle() {
  if (below(2) == 0) {
    const std::string cents = std::to_string(below(100000000));
    return kartei::toSingle(kartei::readNumber(cents.substr(0, cents.size() - 2) + "." +
                                               cents.substr(cents.size() - 2)));
  }
  return std::bit_cast<float>(below(std::bit_cast<std::uint32_t>(1e10f)));
}

template <typename Action>
std::string orFailure(Action action) {
  try {
    return action();
  } catch (const Failure&) {
    return "Overflow";
  }
}

}  // namespace

int main() {
  for (int i = 0; i < 100000; ++i) {
    const std::string text = decimalText();
    std::printf("read %s %s\n", text.c_str(),
                orFailure([&] { return bits(kartei::readNumber(text)); }).c_str());
  }
  for (int i = 0; i < 100000; ++i) {
    const float value = i % 4 == 0 ? anySingle() : shownSingle();
    std::printf("total %s \"%s\"\n", bits(value).c_str(), kartei::patternTotal(value).c_str());
  }
  for (int i = 0; i < 100000; ++i) {
    const float total = shownSingle();
    const std::string text = decimalText();
    const std::optional<double> value = kartei::readNumberInRange(text);
    if (!value) continue;
    const std::optional<float> sum = kartei::singleSum(total, *value);
    std::printf("sum %s %s %s %s\n", bits(total).c_str(), text.c_str(), bits(*value).c_str(),
                sum ? bits(*sum).c_str() : "beyond");
  }
  for (int i = 0; i < 10000; ++i) {
    const double value = static_cast<double>(static_cast<int>(below(8000000)) - 4000000) / 100;
    std::printf("integer %s %s\n", bits(value).c_str(),
                orFailure([&] { return std::to_string(kartei::roundToInteger(value)); }).c_str());
  }
}
