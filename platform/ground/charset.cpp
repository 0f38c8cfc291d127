#include "platform/ground/charset.h"

#include <array>
#include <cerrno>

#include "platform/ground/text_converter.h"

namespace kartei {
namespace {

// The Unicode side of the conversions: one character is four bytes.
constexpr const char* kUnicode = "UTF-32LE";
// The name of ASCII that every C library knows.
constexpr const char* kAscii = "ANSI_X3.4-1968";
constexpr std::size_t kUnitSize = 4;

std::array<char, kUnitSize> unitOf(char32_t point) {
  std::array<char, kUnitSize> unit{};
  for (std::size_t i = 0; i < kUnitSize; ++i)
    unit[i] = static_cast<char>((point >> (8 * i)) & 0xFF);
  return unit;
}

char32_t pointOf(const std::array<char, kUnitSize>& unit) {
  char32_t point = 0;
  for (std::size_t i = kUnitSize; i-- > 0;)
    point = (point << 8) | static_cast<unsigned char>(unit[i]);
  return point;
}

}  // namespace

Charset::Charset(const std::string& name)
    : toUnicode_(std::make_unique<TextConverter>(kUnicode, name)),
      fromUnicode_(std::make_unique<TextConverter>(name, kUnicode)) {
  if (!toUnicode_->isOpen() || !fromUnicode_->isOpen()) {
    toUnicode_ = std::make_unique<TextConverter>(kUnicode, kAscii);
    fromUnicode_ = std::make_unique<TextConverter>(kAscii, kUnicode);
  }
}

Charset::~Charset() = default;

Charset::Decoded Charset::decode(std::string_view bytes) {
  std::array<char, kUnitSize> unit{};
  char* out = unit.data();
  std::size_t outLeft = unit.size();
  std::string_view rest = bytes;
  const int error = toUnicode_->convert(rest, out, outLeft);
  // One character fills the unit; the rest of the bytes, if any, wait.
  if (outLeft == 0) return {Decoded::Kind::Character, pointOf(unit), bytes.size() - rest.size()};
  if (error == EINVAL) return {Decoded::Kind::Incomplete};
  return {Decoded::Kind::Invalid};
}

std::string Charset::encode(char32_t point) {
  const std::array<char, kUnitSize> unit = unitOf(point);
  std::array<char, 16> bytes{};  // more than any character of any set takes
  char* out = bytes.data();
  std::size_t outLeft = bytes.size();
  std::string_view in(unit.data(), unit.size());
  if (fromUnicode_->convert(in, out, outLeft) != 0) return {};
  return std::string(bytes.data(), bytes.size() - outLeft);
}

}  // namespace kartei
