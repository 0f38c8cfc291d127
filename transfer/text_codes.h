// Stored text and the text of exchanged files: a stored byte is a code page
// 437 code; outside, each code is the Unicode character of its glyph, in
// UTF-8. So the stored bytes 4D 81 6C 6C 65 72 are "Müller" outside.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kartei {

// The UTF-8 text of stored bytes, each byte as its glyph.
std::string utf8OfStored(std::string_view stored);
// The same, appended to `out`.
void appendUtf8OfStored(std::string& out, std::string_view stored);

// True when every byte is a printable ASCII character (blank to "~"): such
// bytes are the same stored and in UTF-8.
bool isPlainAscii(std::string_view bytes);

// True when `bytes` are well-formed UTF-8.
bool isUtf8Text(std::string_view bytes);

// Stored bytes less their trailing blanks. Inline: an export calls it for
// every value.
inline std::string_view withoutTrailingBlanks(std::string_view stored) {
  // Eight bytes at a time from the end: the first word that is not all
  // blanks holds the value's last byte, found in it without a loop (the
  // highest byte of the word that differs from a blank, on a machine that
  // stores the low byte first). Only a field shorter than a word is looked
  // at byte by byte.
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t end = stored.size();
  for (; end >= sizeof kBlanks; end -= sizeof kBlanks) {
    std::uint64_t word;
    std::memcpy(&word, stored.data() + end - sizeof word, sizeof word);
    const std::uint64_t differs = word ^ kBlanks;
    if (differs == 0) continue;
    const int blankBits = std::endian::native == std::endian::little ? std::countl_zero(differs)
                                                                     : std::countr_zero(differs);
    return stored.substr(0, end - static_cast<std::size_t>(blankBits) / 8);
  }
  while (end > 0 && stored[end - 1] == ' ') --end;
  return stored.substr(0, end);
}

// The stored bytes of a UTF-8 text; `fault` says why there are none (a
// byte sequence that is not UTF-8, a character that no code shows).
struct StoredText {
  std::string bytes;
  std::string fault;  // empty when every character has its code
};
StoredText storedOfUtf8(std::string_view utf8);

}  // namespace kartei
