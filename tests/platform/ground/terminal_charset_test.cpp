// The terminal's characters in the locale's set: each code page 437 glyph
// as itself where the set has it, else as its ASCII look-alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ground/charset.h"
#include "platform/ground/cp437.h"

namespace kartei {
namespace {

// The bytes that show `code` on a terminal of `charset`.
std::string shownBytes(Charset& charset, std::uint8_t code) {
  // An empty encoding means that the set lacks the glyph. This test is what lets cp437Shown choose
  // between the glyph and its look-alike, so the answer depends on the charset as much as on the
  // code.
  const char32_t shown =
      cp437Shown(code, [&charset](char32_t glyph) { return !charset.encode(glyph).empty(); });
  return charset.encode(shown);
}

TEST(TerminalCharset, ShowsEachGlyphInTheSetOrAsItsLookAlike) {
  struct Case {
    const char* charset;
    std::uint8_t code;
    std::string bytes;
  };
  // Code 201 shows the three ways out: UTF-8 has the double corner and gives three bytes, while
  // Latin-1 and ASCII fall back to "+". A glyph without a look-alike, such as 224, becomes "?",
  // and code 0 is a space in each set tried.
  const std::vector<Case> cases = {
      {"UTF-8", 129, "\xc3\xbc"},
      {"UTF-8", 201, "\xe2\x95\x94"},
      {"UTF-8", 177, "\xe2\x96\x92"},
      {"UTF-8", 1, "\xe2\x98\xba"},
      {"UTF-8", 0, " "},
      {"UTF-8", 'A', "A"},
      {"ISO-8859-1", 129, "\xfc"},
      {"ISO-8859-1", 130, "\xe9"},
      {"ISO-8859-1", 225, "\xdf"},
      {"ISO-8859-1", 148, "\xf6"},
      {"ISO-8859-1", 255, "\xa0"},
      {"ISO-8859-1", 156, "\xa3"},
      {"ISO-8859-1", 201, "+"},
      {"ISO-8859-1", 205, "-"},
      {"ISO-8859-1", 186, "|"},
      {"ISO-8859-1", 177, "#"},
      {"ISO-8859-1", 219, "#"},
      {"ISO-8859-1", 224, "?"},
      {"ISO-8859-1", 1, "?"},
      {"ISO-8859-1", 0, " "},
      {"ISO-8859-15", 129, "\xfc"},
      {"KOI8-R", 196, "\x80"},
      {"KOI8-R", 129, "?"},
      {"ANSI_X3.4-1968", 129, "?"},
      {"ANSI_X3.4-1968", 201, "+"},
      {"ANSI_X3.4-1968", '~', "~"},
  };
  for (const Case& c : cases) {
    Charset charset(c.charset);
    EXPECT_EQ(shownBytes(charset, c.code), c.bytes) << c.charset << " code " << int(c.code);
  }
}

TEST(TerminalCharset, DecodesOneCharacterAtATime) {
  Charset utf8("UTF-8");
  // The x after the character must stay untouched: 0xc3 0xbc gives 3 * 64 + 60 = 252, which is
  // U+00FC, with a length of 2.
  const Charset::Decoded whole = utf8.decode("\xc3\xbcx");
  EXPECT_EQ(whole.kind, Charset::Decoded::Kind::Character);
  EXPECT_EQ(whole.point, U'\u00fc');
  EXPECT_EQ(whole.length, 2u);
  // 0xe2 opens a character of three bytes, so two of them may still be completed. An x can never
  // follow 0xc3, and 0xc0 0x80 is an overlong form of zero, which UTF-8 forbids.
  EXPECT_EQ(utf8.decode("\xe2\x95").kind, Charset::Decoded::Kind::Incomplete);
  EXPECT_EQ(utf8.decode("\xc3x").kind, Charset::Decoded::Kind::Invalid);
  EXPECT_EQ(utf8.decode("\xc0\x80").kind, Charset::Decoded::Kind::Invalid);
  Charset latin1("ISO-8859-1");
  // In a set of single bytes the second letter is left for the next call.
  const Charset::Decoded letter = latin1.decode("\xe9\xfc");
  EXPECT_EQ(letter.point, U'\u00e9');
  EXPECT_EQ(letter.length, 1u);
}

}  // namespace
}  // namespace kartei
