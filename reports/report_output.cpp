#include "reports/report_output.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/record_file.h"
#include "platform/ground/ascii.h"
#include "records/index_files.h"
#include "records/record_form.h"
#include "reports/record_lines.h"
#include "reports/selection.h"

namespace kartei {
namespace {

constexpr std::string_view kStopHint = "press (ESC) to stop printing";
constexpr int kBottomRow = 24;
constexpr int kHeaderLines = 5;
constexpr int kLeastPageColumn = 13;
constexpr int kPageColumnBack = 8;  // "Page" and its number end near the line's end
constexpr int kTotalsIndent = 8;
constexpr int kTotalsRuleLength = 24;
constexpr int kTotalsHeadLines = 2;

std::size_t at(int n) { return static_cast<std::size_t>(n); }

bool onPrinter(const ProgramState& state) { return state.reportDevice == kPrinterDevice; }

// Takes the key waiting at the keyboard, if any: true for Escape; any other
// key is thrown away.
bool escapePressed(ProgramState& state) {
  std::optional<Key> key = state.pollKey();
  return key && *key == Key::character(kEscape);
}

// The title centred over the report line: half the line's width less half
// the title's, rounded, a half away from zero.
int titleColumn(const ProgramState& state) {
  double titleLength = static_cast<double>(state.reportTitle.size());
  return std::max(roundToInteger((state.columnCounter - titleLength) / 2), 1);
}

int pageColumn(const ProgramState& state) {
  return std::max(state.columnCounter - kPageColumnBack, kLeastPageColumn);
}

// mm-dd-yyyy
std::string dateText(const Date& date) {
  return zeroFilled(date.month, 2) + "-" + zeroFilled(date.day, 2) + "-" + zeroFilled(date.year, 4);
}

void endPage(ProgramState& state, Device& channel) {
  if (onPrinter(state)) {
    // Every later sheet thus begins with one empty line.
    channel.putChar(kFormFeed);
    writeLineEnd(channel);
  } else {
    waitForEnter(state, "");
    state.screen.clear();
  }
}

void writePrinterHeader(ProgramState& state, Device& channel) {
  // The title goes to its column as the channel counts columns: the
  // printable characters of the mode string that stands before the first
  // page's title count, so that title starts as many columns further left.
  writeBlanks(channel, titleColumn(state) - channel.column());
  writeItem(channel, state.reportTitle);
  writeLineEnd(channel);
  writeItem(channel, dateText(state.platform.clock.today()));
  tabTo(channel, pageColumn(state));
  writeItem(channel, "Page");
  writeItem(channel, state.pageNumber);
  writeLineEnd(channel);
}

// One heading line: for each entry, what `column` gives for its field,
// followed by a blank.
template <typename ColumnText>
void writeHeadingLine(ProgramState& state, Device& channel, ColumnText column) {
  for (int j = 1; j <= state.entryCount; ++j) {
    int field = state.entryField(j);
    writeItem(channel, column(field, state.fieldLength(field)));
    writeItem(channel, " ");
  }
  writeLineEnd(channel);
}

void writeColumnHeadings(ProgramState& state, Device& channel) {
  writeHeadingLine(state, channel, [&state](int field, int length) {
    return fillToLength(state.fieldName(field), length);
  });
  writeHeadingLine(state, channel, [](int, int length) { return std::string(at(length), '='); });
}

void writeTotalLine(ProgramState& state, Device& channel, int field) {
  if (state.lineCount > state.pageLength) {
    // No headings and no pause: on the screen the form feed clears it.
    channel.putChar(kFormFeed);
    writeLineEnd(channel);
    state.lineCount = 1;
  }
  channel.putText(patternTenCharacters(state.fieldName(field)));
  channel.putText(patternTotal(state.columnTotal(field)));
  writeLineEnd(channel);
  ++state.lineCount;
}

void writeCountLine(const ProgramState& state, Device& channel) {
  writeItem(channel, "Printed");
  writeItem(channel, state.recordsPrinted);
  writeItem(channel, "of the");
  writeItem(channel, state.recordsSeen);
  writeItem(channel, "records.");
  writeLineEnd(channel);
}

// Reads the record of one slot, through the report's passes over the index
// and the data, and writes it if it is selected.
void reportSlot(ProgramState& state, Device& channel, RecordPass& index, RecordPass& data,
                int slot) {
  std::string_view entry = index.view(slot);
  if (isFreeEntry(entry)) return;
  splitRecord(state, data.view(entryDataRecord(entry)));
  ++state.recordsSeen;
  if (!recordSelected(state)) return;
  writeRecord(state, channel);
  if (!state.multiLine && ++state.lineCount > state.pageLength) startPage(state, channel);
}

}  // namespace

void writeReport(ProgramState& state, Device& channel) {
  if (state.slotCount < 1) return;
  state.pageNumber = 1;
  state.recordsSeen = 0;
  state.recordsPrinted = 0;
  if (onPrinter(state)) waitForEnter(state, "Line up printer.");
  showStopHint(state);
  if (!state.multiLine) startPage(state, channel);
  RecordPass index(*state.indexFile);
  RecordPass data(*state.dataFile);
  for (int slot = 1; slot <= state.slotCount; ++slot) {
    if (escapePressed(state)) return;
    reportSlot(state, channel, index, data, slot);
  }
  if (onPrinter(state)) {
    // Back to normal print before anything else is printed.
    channel.putText(state.printerNormal);
    writeLineEnd(channel);
  }
  if (!state.multiLine) writeTotals(state, channel);
}

void startPage(ProgramState& state, Device& channel) {
  if (state.pageNumber > 1) endPage(state, channel);
  showStopHint(state);
  if (onPrinter(state)) writePrinterHeader(state, channel);
  ++state.pageNumber;
  // On the screen a page is written upward from the bottom row: each line
  // end scrolls the lines above it.
  state.screen.moveTo(kBottomRow, 1);
  writeColumnHeadings(state, channel);
  state.lineCount = kHeaderLines;
}

void showStopHint(ProgramState& state) {
  state.screen.clear();
  state.screen.moveTo(kPromptRow, 1);
  state.screen.putText(kStopHint);
  state.screen.moveTo(1, 1);
}

void writeTotals(ProgramState& state, Device& channel) {
  writeLineEnd(channel);
  writeBlanks(channel, kTotalsIndent);
  writeItem(channel, "TOTALS:");
  writeLineEnd(channel);
  writeItem(channel, std::string(at(kTotalsRuleLength), '-'));
  writeLineEnd(channel);
  state.lineCount += kTotalsHeadLines;
  for (int j = 1; j <= state.entryCount; ++j) {
    int field = state.entryField(j);
    if (state.isNumericField(field)) writeTotalLine(state, channel, field);
  }
  writeCountLine(state, channel);
}

}  // namespace kartei
