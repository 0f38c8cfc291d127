/*
 * Blanks the screen on a width change and renders its cells, without their colours, as UTF-8 text.
 */
#include "platform/terminal/virtual_screen.h"

#include "platform/ground/cp437.h"

namespace kartei {

void VirtualScreen::setWidth(int width) {
  width_ = width;
  cells_.fill(Cell{});
  setCursor(1, 1);
}

std::string VirtualScreen::rowText(int row) const {
  std::string out;
  // A glyph beyond ASCII takes several bytes, so the string can be longer than width_.
  for (int column = 1; column <= width_; ++column) out += cp437Utf8(cell(row, column).code);
  return out;
}

std::string VirtualScreen::text() const {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) out += rowText(row) + "\n";
  return out;
}

}  // namespace kartei
