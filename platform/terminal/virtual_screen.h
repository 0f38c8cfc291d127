// The virtual screen: 25 rows of `width` cells (character code and colour)
// and the cursor. It is the one truth of what the screen shows; backends only
// copy it out. Rows and columns are counted from 1. This is plain storage:
// the writing rules (scrolling, line ends, control characters) live in the
// console's screen device.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kartei {

inline constexpr int kScreenRows = 25;
inline constexpr int kMaxScreenWidth = 80;

inline constexpr std::uint8_t kNormalColour = 7;
inline constexpr std::uint8_t kBrightColour = 15;

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t colour = kNormalColour;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class VirtualScreen {
 public:
  int width() const { return width_; }
  // Sets the width (80 or 40) and blanks the screen.
  void setWidth(int width);

  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  Cell& cell(int row, int column) { return cells_[index(row, column)]; }

  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  void setCursor(int row, int column) {
    cursorRow_ = row;
    cursorColumn_ = column;
  }

  // The row as `width` glyphs in UTF-8 (codes 0 and 32 as a space).
  std::string rowText(int row) const;
  // A snapshot body: 25 lines of rowText, each followed by a line feed.
  std::string text() const;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kMaxScreenWidth + (column - 1));
  }

  int width_ = 80;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::array<Cell, kScreenRows * kMaxScreenWidth> cells_{};
};

}  // namespace kartei
