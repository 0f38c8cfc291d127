/*
 * Feeds keys to the program from two sources: text still pending from a function key, then the
 * keyboard. While text is pending, readKey neither flushes the printer nor redraws, and pollKey
 * looks past it to the keyboard.
 */
#include "console/console.h"

namespace kartei {

Console::Console(Platform& platformIn) : platform(platformIn), screen(cells, platformIn.display) {}

void Console::programFunctionKey(int index, std::string text) {
  functionKeyTexts_.at(static_cast<std::size_t>(index)) = std::move(text);
}

Key Console::readKey() {
  if (typing_.empty()) {
    // What the printer was sent goes out before anything is asked.
    platform.printer.flush();
    platform.display.show(cells);
    Key key = platform.keyboard.waitKey();
    if (!key.extended || key.code < kScanF1 || key.code > kScanF10) return key;
    typing_ = functionKeyTexts_[static_cast<std::size_t>(key.code - kScanF1)];
    if (typing_.empty()) return key;
  }
  // Unsigned first, so that codes from 128 up do not turn negative.
  auto c = static_cast<std::uint8_t>(typing_.front());
  typing_.erase(0, 1);
  return Key::character(c);
}

std::optional<Key> Console::pollKey() {
  platform.display.show(cells);
  return platform.keyboard.pollKey();
}

}  // namespace kartei
