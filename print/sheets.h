// Printed sheets: what a dot-matrix printer makes of the bytes of one print
// job, as pages of positioned glyph runs. It knows nothing of how the pages
// are drawn (see pdf_sheets.h).
//
// The printer: 66 lines a sheet at 6 lines an inch, 8 inches of printable
// width, 10 characters an inch (17.1 condensed). The paper is lined up with
// three lines above the first printed line, and a sheet's last three lines
// are left empty as well, so 60 lines are printed on a sheet; a line feed
// past them goes on to the next sheet. A line longer than the printable
// width goes on at the start of the next line.
//
// The bytes:
//   13 back to the start of the line        10 down one line
//   12 the next sheet                       9  the next tab stop (every 8 characters)
//   15 condensed on, 18 condensed off       14 double width for the rest of the line, 20 off
//   27 "E" / 27 "F" bold on / off           27 "-" 1 / 27 "-" 0 underline on / off (also "1", "0")
//   27 "@" everything back to normal
//   32 to 255: the character, drawn as its code page 437 glyph
// Every other control code and escape sequence is left out: it prints
// nothing and moves nothing.
//
// Example: "AB\x0f" "CD\r\n\x0c" "E" gives two sheets: on the first, line 4
// holds the run "AB" at 0 inches and the condensed run "CD" at 0.2 inches;
// on the second, line 4 holds a condensed "E" at 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kartei {

inline constexpr int kSheetLines = 66;
inline constexpr double kLinesPerInch = 6;
inline constexpr int kMarginLines = 3;        // above the first and below the last printed line
inline constexpr double kPrintableWidth = 8;  // inches

struct PrintStyle {
  bool condensed = false;
  bool doubleWidth = false;
  bool bold = false;
  bool underline = false;
  bool operator==(const PrintStyle&) const = default;
};

// Characters of one style printed side by side on one line.
struct GlyphRun {
  int line = 1;        // the sheet's line, 1 to kSheetLines, from the top edge
  double left = 0;     // inches from the left end of the printable width
  double pitch = 0.1;  // inches from one character to the next
  PrintStyle style;
  std::string codes;  // one character code each (32 to 255), blanks included
  bool operator==(const GlyphRun&) const = default;
};

struct Sheet {
  std::vector<GlyphRun> runs;  // in the order they were printed
};

// The sheets of one job: one sheet more than the job has form feeds, and one
// more each time its lines run past the printed lines of a sheet.
std::vector<Sheet> printSheets(std::string_view job);

}  // namespace kartei
