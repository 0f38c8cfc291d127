/*
 * Runs the job's bytes one at a time through a small state machine that tracks the line, the
 * position across and the style, and gathers printed characters into runs. A byte goes first to a
 * command waiting for parameters, then to a pending escape, and only then counts as a control code
 * or character.
 */
#include "print/sheets.h"
#include "platform/ground/ascii.h"

#include <cstdint>
#include <string_view>

namespace kartei {
namespace {

// Positions across the line count in units of 1/1710 inch, so that both
// pitches are whole numbers: 171 units at 10 characters an inch, 100 at 17.1.
constexpr int kUnitsPerInch = 1710;
constexpr int kNormalPitch = 171;
constexpr int kCondensedPitch = 100;
// 13680 units: exactly 80 normal characters, or 136 condensed ones with 80 units left over.
constexpr int kLineUnits = static_cast<int>(kPrintableWidth) * kUnitsPerInch;
constexpr int kTabStopCharacters = 8;
constexpr int kFirstPrintedLine = kMarginLines + 1;
constexpr int kLastPrintedLine = kSheetLines - kMarginLines;

constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kDoubleWidthOn = 14;
constexpr std::uint8_t kCondensedOn = 15;
constexpr std::uint8_t kCondensedOff = 18;
constexpr std::uint8_t kDoubleWidthOff = 20;
constexpr std::uint8_t kFirstGlyph = 32;

// The escape commands that take parameter bytes, by how many they take, so
// that an unknown command's parameters are left out with it.
constexpr std::string_view kOneParameter = "-!Wx3AJQlSktRNCwpUa";
constexpr std::string_view kTwoParameters = "$\\";

int parameterCount(std::uint8_t command) {
  const char c = static_cast<char>(command);
  if (kOneParameter.find(c) != std::string_view::npos) return 1;
  if (kTwoParameters.find(c) != std::string_view::npos) return 2;
  return 0;
}

class SheetPrinter {
 public:
  void take(std::uint8_t byte) {
    // Tested first, so that a parameter byte with the value of a control code, such as 10, is
    // swallowed instead of moving the paper.
    if (command_ != 0) return takeParameter(byte);
    if (escaped_) return takeCommand(byte);
    switch (byte) {
      case kCarriageReturn:
        x_ = 0;
        return;
      case kLineFeed:
        lineFeed();
        return;
      case kFormFeed:
        newSheet();
        return;
      case kTab:
        tab();
        return;
      case kCondensedOn:
        style_.condensed = true;
        return;
      case kCondensedOff:
        style_.condensed = false;
        return;
      case kDoubleWidthOn:
        style_.doubleWidth = true;
        return;
      case kDoubleWidthOff:
        style_.doubleWidth = false;
        return;
      case kEscape:
        escaped_ = true;
        return;
      default:
        if (byte >= kFirstGlyph) print(static_cast<char>(byte));
    }
  }

  std::vector<Sheet> sheets() && { return std::move(sheets_); }

 private:
  int pitch() const {
    return (style_.condensed ? kCondensedPitch : kNormalPitch) * (style_.doubleWidth ? 2 : 1);
  }

  void takeCommand(std::uint8_t command) {
    escaped_ = false;
    switch (command) {
      case 'E':
        style_.bold = true;
        return;
      case 'F':
        style_.bold = false;
        return;
      case '@':
        // Only the style is reset; the line and the position across stay.
        style_ = PrintStyle{};
        return;
      default:
        parametersLeft_ = parameterCount(command);
        // command_ is set only while parameters are due; a command without any ends here, and the
        // next byte is read normally.
        if (parametersLeft_ > 0) command_ = command;
    }
  }

  void takeParameter(std::uint8_t parameter) {
    if (command_ == '-') {
      if (parameter == 1 || parameter == '1') style_.underline = true;
      if (parameter == 0 || parameter == '0') style_.underline = false;
    }
    if (--parametersLeft_ == 0) command_ = 0;
  }

  void lineFeed() {
    // Double width holds for the rest of the line only.
    style_.doubleWidth = false;
    if (++line_ > kLastPrintedLine) newSheet();
  }

  void newSheet() {
    sheets_.emplace_back();
    line_ = kFirstPrintedLine;
    x_ = 0;
    style_.doubleWidth = false;
  }

  void tab() {
    // Stops follow the current pitch: 1368 units apart at normal width, so a tab at 0 goes to 1368
    // and one at 1368 to 2736. A tab may pass the line's end; the next character then wraps.
    const int stop = pitch() * kTabStopCharacters;
    x_ = (x_ / stop + 1) * stop;
  }

  void print(char code) {
    // Wrapping ends double width, so pitch() is asked again below rather than kept from this test.
    if (x_ + pitch() > kLineUnits) {
      x_ = 0;
      lineFeed();
    }
    // Taken after the wrap, since a new sheet can move the vector's elements.
    Sheet& sheet = sheets_.back();
    if (sheet.runs.empty() || !continuesLastRun(sheet.runs.back())) {
      sheet.runs.push_back(GlyphRun{line_, inches(x_), inches(pitch()), style_, {}});
      runEnd_ = x_;
    }
    sheet.runs.back().codes += code;
    x_ += pitch();
    runEnd_ = x_;
  }

  bool continuesLastRun(const GlyphRun& run) const {
    // The line is compared too, because a bare line feed leaves x_ equal to runEnd_. After a
    // carriage return x_ differs, so overprinted text gets its own run.
    return run.line == line_ && run.style == style_ && runEnd_ == x_;
  }

  static double inches(int units) { return static_cast<double>(units) / kUnitsPerInch; }

  // Starts with one sheet, so back() is always valid and an empty job yields one blank sheet.
  std::vector<Sheet> sheets_{Sheet{}};
  int line_ = kFirstPrintedLine;
  int x_ = 0;
  int runEnd_ = -1;  // where the last run's next character would go
  PrintStyle style_;
  bool escaped_ = false;
  std::uint8_t command_ = 0;  // an escape command waiting for its parameters
  int parametersLeft_ = 0;
};

}  // namespace

std::vector<Sheet> printSheets(std::string_view job) {
  SheetPrinter printer;
  for (const char byte : job) printer.take(static_cast<std::uint8_t>(byte));
  return std::move(printer).sheets();
}

}  // namespace kartei
