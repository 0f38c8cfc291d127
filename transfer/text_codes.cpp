#include "transfer/text_codes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/ground/cp437.h"

namespace kartei {
namespace {

// "U+20AC (€)"; a control character by its number alone.
std::string characterName(char32_t point) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(point));
  // Written raw, a control character could disturb the terminal that shows the message.
  const bool control = point < 0x20 || (point >= 0x7F && point < 0xA0);
  return control ? number : std::string(number) + " (" + utf8Bytes(point) + ")";
}

// The length of the well-formed UTF-8 character at the start of `bytes`, or 0.
std::size_t wellFormedLength(std::string_view bytes) {
  // The caller must pass at least one byte. E0 80 AF, for example, would decode to U+002F, which
  // needs one byte and not three, so the result is 0.
  const std::size_t length = utf8Length(static_cast<std::uint8_t>(bytes[0]));
  if (length == 0 || bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if (!isUtf8Continuation(static_cast<std::uint8_t>(bytes[i]))) return 0;
  const char32_t point = utf8CodePoint(bytes.substr(0, length));
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  // An overlong form encodes its character in more bytes than it needs.
  if (surrogate || point > 0x10FFFF || utf8Bytes(point).size() != length) return 0;
  return length;
}

bool isPrintableAscii(char byte) {
  const auto code = static_cast<std::uint8_t>(byte);
  return code >= 0x20 && code < 0x7F;
}

}  // namespace

std::string utf8OfStored(std::string_view stored) {
  std::string text;
  text.reserve(stored.size());
  appendUtf8OfStored(text, stored);
  return text;
}

bool isPlainAscii(std::string_view bytes) {
  // Eight bytes at a time: a byte below the blank borrows into its top
  // bit when the blanks are taken away, one of "~" + 1 or above sets its
  // top bit when one is added (a carry out of such a byte changes nothing:
  // the word is refused by the byte itself). The words' faults are gathered
  // without a branch for each: a text is mostly plain, and read whole.
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x8080808080808080;
  auto faultsOfWordAt = [bytes](std::size_t at) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    const std::uint64_t belowBlank = (word - 0x20 * kOnes) & ~word;
    const std::uint64_t aboveTilde = (word + kOnes) | word;
    return (belowBlank | aboveTilde) & kTops;
  };
  if (bytes.size() < sizeof(std::uint64_t))
    return std::all_of(bytes.begin(), bytes.end(), isPrintableAscii);
  std::uint64_t faults = 0;
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t))
    faults |= faultsOfWordAt(i);
  // The bytes after the last whole word, in the word that ends the text.
  if (i != bytes.size()) faults |= faultsOfWordAt(bytes.size() - sizeof(std::uint64_t));
  return faults == 0;
}

void appendUtf8OfStored(std::string& out, std::string_view stored) {
  // The printable ASCII codes are their own glyphs, and go in runs.
  while (!stored.empty()) {
    // For 4D 81 6C 6C the run is "M", then 81 is looked up, then "ll" is copied. A run may be
    // empty, but each turn still consumes a byte.
    const auto other = std::find_if_not(stored.begin(), stored.end(), isPrintableAscii);
    const auto run = static_cast<std::size_t>(other - stored.begin());
    out.append(stored.data(), run);
    stored.remove_prefix(run);
    if (stored.empty()) return;
    out += cp437Utf8(static_cast<std::uint8_t>(stored[0]));
    stored.remove_prefix(1);
  }
}

bool isUtf8Text(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length =
        static_cast<std::uint8_t>(bytes[0]) < 0x80 ? 1 : wellFormedLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

// After a fault, bytes still holds what was converted before it, so look at fault first.
StoredText storedOfUtf8(std::string_view utf8) {
  StoredText result;
  result.bytes.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto lead = static_cast<std::uint8_t>(utf8[0]);
    // ASCII needs no check of its form, but its control characters must still find a code below.
    const std::size_t length = lead < 0x80 ? 1 : wellFormedLength(utf8);
    if (length == 0) {
      result.fault = "not UTF-8 text";
      return result;
    }
    const char32_t point = length == 1 ? lead : utf8CodePoint(utf8.substr(0, length));
    const auto code = cp437Code(point);
    if (!code) {
      result.fault = "the character " + characterName(point) + " has no code page 437 code";
      return result;
    }
    result.bytes += static_cast<char>(*code);
    utf8.remove_prefix(length);
  }
  return result;
}

}  // namespace kartei
