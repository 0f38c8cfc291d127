// The letters and digits of ASCII and the control codes of the system's
// files, printer streams and keys, apart from the user's locale: DOS names,
// drive letters, base names and the texts of numbers are ASCII whatever the
// language, and a control code means the same on every device.
#pragma once

#include <string>
#include <string_view>

namespace kartei {

inline constexpr char kLineFeed = 10;
inline constexpr char kFormFeed = 12;
inline constexpr char kCarriageReturn = 13;
inline constexpr char kEndOfFile = 26;  // ends a text file
inline constexpr char kEscape = 27;

// `c` with a to z made A to Z; every other code as it is.
constexpr char asciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with a to z made A to Z.
inline std::string asciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = asciiUpper(c);
  return upper;
}

// A to Z, a to z or 0 to 9.
constexpr bool isAsciiLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace kartei
