/*
 * Lists file names in cells of equal width, so that the extensions can later be blanked by
 * position alone, without knowing the names.
 */
#include "console/listing.h"

#include <string>

#include "console/record_file.h"

namespace kartei {
namespace {

constexpr int kEntryStep = 13;

std::string listingEntry(const std::string& fileName) {
  std::size_t dot = fileName.find('.');
  std::string name = fileName.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  return fillToLength(name, 8) + (dot == std::string::npos ? " " : ".") +
         fillToLength(extension, 3);
}

}  // namespace

void listDirectory(Console& console, std::string_view pattern) {
  Screen& screen = console.screen;
  for (const std::string& fileName : console.platform.disk.list(pattern)) {
    screen.putText(listingEntry(fileName));
    // At width 80 the sixth entry ends with the cursor at column 78, and 77 + 13 is too much, so a
    // row holds six.
    if (screen.column() - 1 + kEntryStep < screen.width()) {
      screen.putChar(' ');
    } else {
      screen.lineEnd();
    }
  }
  if (screen.column() != 1) screen.lineEnd();
}

void blankListedExtensions(Console& console) {
  // Column 9 is the dot of an entry that starts at column 1.
  for (int row = 7; row <= 11; ++row)
    for (int column = 9; column <= console.screenWidth; column += kEntryStep)
      for (int i = 0; i < 4 && column + i <= console.screenWidth; ++i)
        console.screen.poke(row, column + i, ' ');
}

}  // namespace kartei
