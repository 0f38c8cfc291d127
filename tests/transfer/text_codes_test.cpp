// Stored bytes and the UTF-8 text of exchanged files.
#include "transfer/text_codes.h"

#include <gtest/gtest.h>

#include "platform/ground/cp437.h"

namespace kartei {
namespace {

TEST(TextCodes, EveryCodeButZeroGoesOutAndComesBack) {
  std::string bytes;
  for (int code = 1; code <= 255; ++code) bytes += static_cast<char>(code);
  const StoredText back = storedOfUtf8(utf8OfStored(bytes));
  EXPECT_EQ(back.fault, "");
  EXPECT_EQ(back.bytes, bytes);
  for (int code = 1; code <= 255; ++code)
    EXPECT_EQ(cp437Code(cp437Glyph(static_cast<std::uint8_t>(code))), code) << code;
}

TEST(TextCodes, WhatHasNoStoredBytes) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string fault;
  };
  const Case cases[] = {
      {"a character no code shows", "a\u20acb",
       "the character U+20AC (\u20ac) has no code page 437 code"},
      {"control characters by their number", "a\tb",
       "the character U+0009 has no code page 437 code"},
      {"a lone continuation byte", "a\x80", "not UTF-8 text"},
      {"a character cut short", "a\xc3", "not UTF-8 text"},
      {"an overlong form of an ASCII letter", "\xe0\x81\x81", "not UTF-8 text"},
      {"a surrogate", "\xed\xa0\x80", "not UTF-8 text"},
  };
  for (const Case& c : cases) EXPECT_EQ(storedOfUtf8(c.utf8).fault, c.fault) << c.what;
  EXPECT_EQ(storedOfUtf8("Stra\u00dfe").bytes,
            "Stra\xE1"
            "e");
}

TEST(TextCodes, PlainAsciiIsBlankToTildeInEveryPlaceOfTheWords) {
  // Every byte at every place of texts shorter than a word, of one word,
  // and of two words and a rest, among blanks and "~".
  for (const std::size_t length : {std::size_t{5}, std::size_t{8}, std::size_t{19}}) {
    for (int code = 0; code < 256; ++code) {
      for (std::size_t place = 0; place < length; ++place) {
        std::string bytes(length, place % 2 == 0 ? ' ' : '~');
        bytes[place] = static_cast<char>(code);
        EXPECT_EQ(isPlainAscii(bytes), code >= 0x20 && code <= 0x7E)
            << code << " at " << place << " of " << length;
      }
    }
  }
}

TEST(TextCodes, TrailingBlanksOnly) {
  EXPECT_EQ(withoutTrailingBlanks("  A B  "), "  A B");
  EXPECT_EQ(withoutTrailingBlanks("   "), "");
  EXPECT_EQ(withoutTrailingBlanks(""), "");
  // Longer than the words of eight blanks that it is trimmed by.
  EXPECT_EQ(withoutTrailingBlanks("A        B" + std::string(17, ' ')), "A        B");
  EXPECT_EQ(withoutTrailingBlanks("AB" + std::string(8, ' ')), "AB");
  EXPECT_EQ(withoutTrailingBlanks(std::string(24, ' ')), "");
  EXPECT_EQ(withoutTrailingBlanks(std::string(16, ' ') + "\t"), std::string(16, ' ') + "\t");
}

// The last byte kept at every place of the words the value is read by, a
// blank inside the value kept with it.
TEST(TextCodes, TrailingBlanksEndAnywhereInAWord) {
  for (std::size_t length = 0; length <= 25; ++length)
    for (std::size_t kept = 0; kept <= length; ++kept) {
      std::string value = std::string(kept, '\xDB') + std::string(length - kept, ' ');
      if (kept > 2) value[kept / 2] = ' ';
      EXPECT_EQ(withoutTrailingBlanks(value), value.substr(0, kept)) << length << ", " << kept;
    }
}

}  // namespace
}  // namespace kartei
