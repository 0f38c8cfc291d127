// Code page 437: the character set of the PC text screen.
#pragma once

#include <cstdint>
#include <string>

namespace kartei {

// The Unicode code point of the glyph that code page 437 shows for `code`
// (1 to 31 and 127 included; 0 shows as a space).
char32_t cp437Glyph(std::uint8_t code);

// The glyph of `code` in UTF-8.
std::string cp437Utf8(std::uint8_t code);

// A plain ASCII look-alike of the glyph, for terminals without UTF-8
// ('+' for corners, '-' and '|' for lines, '#' for shades and blocks).
char cp437Ascii(std::uint8_t code);

}  // namespace kartei
