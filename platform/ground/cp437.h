// Code page 437: the character set of the PC text screen, and its glyphs as
// Unicode characters in UTF-8 (for snapshots, the terminal and exported text).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kartei {

// The Unicode code point of the glyph that code page 437 shows for `code`
// (1 to 31 and 127 included; 0 shows as a space).
char32_t cp437Glyph(std::uint8_t code);

// The glyph of `code` in UTF-8.
std::string cp437Utf8(std::uint8_t code);

// The code whose glyph is `point`: 32 to 126 for ASCII's printable
// characters, the code of the glyph otherwise; none for a character that
// no code shows (control characters among them: code 10 shows as U+25D9,
// so a line feed has no code).
std::optional<std::uint8_t> cp437Code(char32_t point);

// The character that shows `code` on a terminal whose character set has
// the characters for which `has` is true: its glyph where the set has it
// (every one in UTF-8; the western letters in Latin-1), else a plain ASCII
// look-alike, so that the screen stays readable: '+' for corners, '-' and
// '|' for lines, '#' for shades and blocks, '?' for the rest. The glyphs
// that are ASCII (code 0 shows as a space) are taken as there.
char32_t cp437Shown(std::uint8_t code, const std::function<bool(char32_t)>& has);

// UTF-8 itself, for the reading and writing of text.
// The number of bytes of the character whose first byte is `lead`; 0 when
// `lead` cannot start one (a continuation byte, an overlong form's lead).
std::size_t utf8Length(std::uint8_t lead);
bool isUtf8Continuation(std::uint8_t byte);
// The code point of one whole character of utf8Length(bytes[0]) bytes.
char32_t utf8CodePoint(std::string_view bytes);
// The UTF-8 bytes of `point`.
std::string utf8Bytes(char32_t point);

}  // namespace kartei
