// The PC key model: a key is a character code 0 to 255, or an extended key
// (which the PC delivers as 0 followed by a scan code).
#pragma once

#include <cstdint>

#include "platform/ground/ascii.h"

namespace kartei {

struct Key {
  bool extended = false;
  std::uint8_t code = 0;  // the character code, or the scan code of an extended key

  static constexpr Key character(std::uint8_t c) { return Key{false, c}; }
  static constexpr Key scan(std::uint8_t s) { return Key{true, s}; }
  friend constexpr bool operator==(Key, Key) = default;
};

// Character codes with a meaning of their own.
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = kCarriageReturn;

// Scan codes of the extended keys.
inline constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanInsert = 82;
inline constexpr std::uint8_t kScanDelete = 83;

}  // namespace kartei
