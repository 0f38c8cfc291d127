// The console: the screen, the keyboard with its programmable function keys,
// and the input rule in force. ProgramState is a Console, so every
// operation of the console takes the program's state.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "console/screen.h"
#include "platform/assembly/platform.h"

namespace kartei {

// What a question accepts. `allowedPairs` holds pairs of low and high
// characters ("AZaz09"); `lengthCode` is minimum * 100 + maximum;
// `upperCase` makes askQuestion upper-case the answer (and is then cleared).
// `refusedFirst` lists characters refused at the first place of the answer
// and `refuseTrailingBlank` refuses Enter after a blank; `refuseNonNumber`
// refuses Enter on an answer that is no number of the system (readFieldNumber),
// as the value of a numeric field. The three hold for one question only,
// like the minimum.
struct InputRule {
  std::string allowedPairs;
  int lengthCode = 0;
  bool upperCase = false;
  std::string refusedFirst;
  bool refuseTrailingBlank = false;
  bool refuseNonNumber = false;
};

class Console {
 public:
  explicit Console(Platform& platform);
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Waits for a key. A programmed function key types its text one character
  // after another, as if typed. The printer's held bytes go out and the
  // screen is brought up to date first.
  Key readKey();
  // Looks at the keyboard without waiting.
  std::optional<Key> pollKey();

  // Gives F1 to F10 (index 0 to 9) their texts; empty texts give the keys back.
  void programFunctionKey(int index, std::string text);

  Platform& platform;
  VirtualScreen cells;
  Screen screen;
  InputRule inputRule;
  int screenWidth = 80;
  int halfWidth = 40;

 private:
  std::array<std::string, 10> functionKeyTexts_;
  std::string typing_;  // the rest of a function key's text
};

}  // namespace kartei
