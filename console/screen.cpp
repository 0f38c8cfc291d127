/*
 * Turns output characters into cells of the virtual screen and cursor moves. putChar acts on
 * control codes and sends the rest to putGlyph, which calls lineEnd after the last column, and
 * that scrolls at the bottom. Cursor and cells live in cells_; the current colour and the scroll
 * count are kept here.
 */
#include "console/screen.h"

#include <algorithm>

namespace kartei {
namespace {
constexpr int kScrollRows = 24;
}

void Screen::setWidth(int width) {
  // The width changes first because clear() reads it.
  cells_.setWidth(width);
  clear();
}

void Screen::clear() {
  // The cells of a row lie side by side.
  const auto columns = static_cast<std::size_t>(width());
  for (int r = 1; r <= kScreenRows; ++r)
    std::fill_n(&cells_.cell(r, 1), columns, Cell{' ', colour_});
  moveTo(1, 1);
}

void Screen::poke(int r, int c, std::uint8_t code) { cells_.cell(r, c) = Cell{code, colour_}; }

void Screen::scrollUp() {
  // Top row first, so each row is copied before it is overwritten.
  for (int r = 1; r < kScrollRows; ++r)
    for (int c = 1; c <= width(); ++c) cells_.cell(r, c) = cells_.cell(r + 1, c);
  for (int c = 1; c <= width(); ++c) cells_.cell(kScrollRows, c) = Cell{' ', colour_};
  ++scrollCount_;
}

void Screen::lineEnd() {
  if (row() >= kScrollRows) {
    scrollUp();
    moveTo(kScrollRows, 1);
  } else {
    moveTo(row() + 1, 1);
  }
}

void Screen::putGlyph(std::uint8_t code) {
  poke(row(), column(), code);
  if (column() >= width()) {
    lineEnd();
  } else {
    moveTo(row(), column() + 1);
  }
}

void Screen::cursorLeft() {
  if (column() > 1) {
    moveTo(row(), column() - 1);
  } else if (row() > 1) {
    moveTo(row() - 1, width());
  }
}

void Screen::putChar(std::uint8_t c) {
  switch (c) {
    case 7:
      beep();
      return;
    case 9:
      // At least one blank is written: column 9 goes on to 17, and column 80 of 80 wraps to column
      // 1 and stops there.
      do putGlyph(' ');
      while ((column() - 1) % 8 != 0);
      return;
    case 10:
    case 13:
      lineEnd();
      return;
    case 12:
      clear();
      return;
    case 28:
      if (column() < width()) moveTo(row(), column() + 1);
      return;
    case 29:
      cursorLeft();
      return;
    default:
      putGlyph(c);
  }
}

}  // namespace kartei
