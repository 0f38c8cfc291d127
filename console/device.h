// Output devices: the screen, the printer and a text file being written.
// Each keeps a current column and has a width; 255 means no automatic line
// breaks. The item rules live here once and every device uses them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kartei {

inline constexpr int kUnlimitedWidth = 255;

class Device {
 public:
  virtual ~Device() = default;
  virtual int width() const = 0;
  // The current column, counted from 1.
  virtual int column() const = 0;
  // Writes one character by the device's own rules.
  virtual void putChar(std::uint8_t c) = 0;
  // Ends the current line (the screen: next row; printer and files: 13 10).
  virtual void lineEnd() = 0;

  // putChar of each character in turn; a device may take them all at once.
  virtual void putText(std::string_view text) {
    for (char c : text) putChar(static_cast<std::uint8_t>(c));
  }
};

// writeItem: applies the fit rule, then writes the text unchanged. The fit
// rule: on a device narrower than 255, when the column is not 1 and the item
// is longer than the columns left on the row, a line end comes first.
void writeItem(Device& device, std::string_view text);
// writeItem of an integer: the printed integer (sign position, digits, blank).
void writeItem(Device& device, int value);
void writeLineEnd(Device& device);
// Blanks up to column ((n - 1) mod width) + 1, after a line end when the
// column is already beyond it. An n below 1 counts as 1.
void tabTo(Device& device, int n);
// (n mod width) blanks; a negative n counts as 0.
void writeBlanks(Device& device, int n);

}  // namespace kartei
