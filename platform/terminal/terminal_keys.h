// The key decoder: turns the bytes a terminal sends into keys of the PC key
// model. It is pure (no input or output, no clock): the terminal backend
// feeds it bytes as they arrive and tells it when the escape delay has
// passed without a further byte.
//
//   Enter (13, or 10)            -> 13
//   Backspace (8, or 127)        -> 8
//   Ctrl-C (3)                   -> BreakRequest
//   Escape alone, after the delay -> 27
//   Escape then a digit at once  -> F1 to F9, and F10 for 0 (Alt+digit, for
//                                   terminals that keep F1 or F10 to themselves)
//   escape sequences of the arrows, Home, End, PgUp, PgDn, Ins, Del and
//   F1 to F10                    -> the extended key with its scan code
//   other escape sequences       -> nothing (a key the system does not know);
//                                   one still going after 32 bytes ends
//                                   there, the bytes after it as typed
//   a character beyond ASCII     -> its code page 437 code, nothing if it has none
//                                   (in the locale's character set: UTF-8,
//                                   Latin-1, ...); a byte that begins no
//                                   character, or one unfinished after the
//                                   delay, is nothing
//   byte 0                       -> nothing
//   every other byte below 128   -> the key with that character code
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/terminal/charset.h"
#include "platform/terminal/key.h"

namespace kartei {

// Ctrl-C: the user asks to end the program.
struct BreakRequest {
  friend constexpr bool operator==(BreakRequest, BreakRequest) = default;
};

using TerminalInput = std::variant<Key, BreakRequest>;

class KeyDecoder {
 public:
  // Decodes the characters beyond ASCII in the character set `charset`
  // (a locale's CODESET, platform/terminal/charset.h).
  explicit KeyDecoder(const std::string& charset = "UTF-8");

  // Teaches the decoder one more sequence (from the terminal's own
  // description); it takes precedence over a built-in meaning of the same
  // bytes. Sequences that do not start with Escape are not taken.
  void addSequence(std::string_view sequence, Key key);

  // Takes one byte; returns what it completes (often nothing, sometimes
  // more than one input when the byte ends an unknown sequence).
  std::vector<TerminalInput> feed(std::uint8_t byte);

  // True while the bytes taken so far may be the start of a longer
  // sequence: the caller waits the escape delay for the next byte.
  bool pending() const { return !pending_.empty(); }

  // The escape delay passed without a further byte: a lone Escape is the
  // Escape key, and the bytes after it are taken as typed.
  std::vector<TerminalInput> timeOut();

 private:
  struct Sequence {
    std::string bytes;
    Key key;
  };

  std::vector<TerminalInput> decodePending(bool timedOut);
  // Decodes the start of pending_ if it can; false when more bytes are needed.
  bool decodeFront(bool timedOut, std::vector<TerminalInput>& out);
  bool decodeEscape(bool timedOut, std::vector<TerminalInput>& out);
  bool decodeCharacter(bool timedOut, std::vector<TerminalInput>& out);
  void decodeByte(std::vector<TerminalInput>& out);
  const Sequence* findSequence(std::string_view bytes) const;
  bool startsSequence(std::string_view bytes) const;

  std::unique_ptr<Charset> charset_;  // held apart, so that the decoder can move
  std::vector<Sequence> sequences_;
  std::string pending_;  // bytes taken but not yet decoded
};

}  // namespace kartei
