/*
 * Lays out text on a device by column arithmetic alone, asking it for its width and current column
 * each time. No position is kept here, so every rule depends on the device reporting its column
 * correctly after a line end.
 */
#include "console/device.h"

#include <algorithm>
#include <iterator>

#include "console/numbers.h"

namespace kartei {

namespace {

bool breaksLines(const Device& device) { return device.width() != kUnlimitedWidth; }

void putBlanks(Device& device, int count) {
  static constexpr std::string_view kBlanks = "                                ";
  // A count of 0 or less writes nothing.
  for (int left = count; left > 0; left -= static_cast<int>(kBlanks.size()))
    device.putText(
        kBlanks.substr(0, static_cast<std::size_t>(std::min<int>(left, kBlanks.size()))));
}

}  // namespace

void writeItem(Device& device, std::string_view text) {
  const int columnsLeft = device.width() - device.column() + 1;
  // At width 80 and column 75 six columns are left: six characters stay, seven go to the next
  // line.
  if (breaksLines(device) && device.column() != 1 && std::ssize(text) > columnsLeft) {
    device.lineEnd();
  }
  device.putText(text);
}

void writeItem(Device& device, int value) { writeItem(device, printedInteger(value)); }

void writeLineEnd(Device& device) { device.lineEnd(); }

void tabTo(Device& device, int n) {
  const int width = device.width();
  // A column below 1 counts as column 1.
  const int target = (std::max(n, 1) - 1) % width + 1;
  // At width 80, n = 85 gives column 5.
  if (device.column() > target) device.lineEnd();
  putBlanks(device, target - device.column());
}

void writeBlanks(Device& device, int n) { putBlanks(device, std::max(n, 0) % device.width()); }

}  // namespace kartei
