// The screen as a device: 25 rows of screenWidth columns over the virtual
// screen. Rows 1 to 24 scroll; row 25, the prompt line, never does.
//
// Writing a character puts it at the cursor in the current colour and moves
// the cursor right; past the last column a line end follows at once. A line
// end goes to column 1 of the next row, except on rows 24 and 25, where rows
// 1 to 24 move up, row 24 becomes blank and the cursor goes to row 24,
// column 1. Characters 13 and 10 are line ends, 12 clears the screen, 7
// beeps, 9 tabs to column 1, 9, 17, ..., 28 and 29 move the cursor right and
// left; every other code is shown by its glyph.
#pragma once

#include <cstdint>

#include "console/device.h"
#include "platform/terminal/terminal_io.h"
#include "platform/terminal/virtual_screen.h"

namespace kartei {

class Screen : public Device {
 public:
  Screen(VirtualScreen& cells, Display& display) : cells_(cells), display_(display) {}

  int width() const override { return cells_.width(); }
  int column() const override { return cells_.cursorColumn(); }
  int row() const { return cells_.cursorRow(); }
  void putChar(std::uint8_t c) override;
  void lineEnd() override;

  // Sets the width (80 or 40) and clears the screen.
  void setWidth(int width);
  // Blanks all 25 rows in the current colour; cursor to row 1, column 1.
  void clear();
  void moveTo(int row, int column) { cells_.setCursor(row, column); }
  void setColour(std::uint8_t colour) { colour_ = colour; }

  // Puts one glyph at a place without moving the cursor or scrolling.
  void poke(int row, int column, std::uint8_t code);
  // How many times rows 1 to 24 have scrolled (to follow places that moved).
  unsigned long scrollCount() const { return scrollCount_; }

  void beep() { display_.beep(); }

 private:
  void scrollUp();
  void putGlyph(std::uint8_t code);
  void cursorLeft();

  VirtualScreen& cells_;
  Display& display_;
  std::uint8_t colour_ = kNormalColour;
  unsigned long scrollCount_ = 0;
};

}  // namespace kartei
