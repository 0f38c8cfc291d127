#include "reports/report_format.h"

#include <optional>
#include <string>
#include <vector>

#include "console/device.h"
#include "console/line_editor.h"
#include "console/listing.h"
#include "console/numbers.h"
#include "platform/ground/failure.h"
#include "records/record_form.h"
#include "reports/format_file.h"

namespace kartei {
namespace {

constexpr int kListingRow = 11;
constexpr int kShowingRow = 10;
// The marker stands 18 columns right of the field's name: the left-pointing
// triangle of the PC character set, then the entry's number.
constexpr int kMarkerOffset = 18;
constexpr std::uint8_t kMarkerGlyph = 17;

// Appends an entry: a field widens the current line by its length and the
// blank after it; a line break starts a new line and makes the format
// label-style.
void addEntry(ProgramState& state, int entry) {
  state.addEntry(entry);
  if (entry == 0) {
    state.multiLine = true;
    state.columnCounter = 0;
  } else {
    state.columnCounter += state.fieldLength(entry) + 1;
  }
}

void startEmptyFormat(ProgramState& state) {
  state.entryCount = 0;
  state.columnCounter = 0;
  state.multiLine = false;
}

// Lists the saved formats from row 11; false when there is none to list or
// the drive cannot be read.
bool listSavedFormats(ProgramState& state) {
  state.screen.moveTo(kListingRow, 1);
  try {
    listDirectory(state, formatFileName(state, "*"));
  } catch (const Failure& failure) {
    if (!isNothingToList(failure)) throw;
    return false;
  }
  blankListedExtensions(state);
  return true;
}

void showMarker(ProgramState& state, int field) {
  if (!fieldFitsScreen(state, field)) return;
  FieldPlace place = fieldPlace(field);
  state.screen.moveTo(place.row, place.nameColumn + kMarkerOffset);
  state.screen.putChar(kMarkerGlyph);
  state.screen.putText(printedInteger(state.entryCount));
}

void offerToSave(ProgramState& state) {
  if (askYesNo(state, "Save this report format?") == "Y")
    saveFormat(state, askFileName(state, "Name for this format:"));
}

}  // namespace

void chooseFormat(ProgramState& state) {
  if (listSavedFormats(state)) {
    setInputRule(state, "AZaz09", upTo(8), Case::upper);
    std::string name = askPressEnter(state, "Which format, or");
    if (!name.empty() && loadFormat(state, name)) return;
  }
  composeFormat(state);
}

bool loadFormat(ProgramState& state, std::string_view name) {
  std::optional<std::vector<int>> entries;
  try {
    entries = readFormatFile(state, name);
  } catch (const Failure& failure) {
    // A name with no file behind it, or a file that cannot be read: composing follows.
    if (!isMissingOrUnreadable(failure)) throw;
  }
  if (!entries) return false;
  startEmptyFormat(state);
  Screen& screen = state.screen;
  screen.clear();
  screen.moveTo(kShowingRow, 1);
  for (int entry : *entries) {
    addEntry(state, entry);
    if (entry == 0) {
      writeItem(screen, "/");
      writeLineEnd(screen);
    } else {
      writeItem(screen, state.fieldName(entry));
      writeItem(screen, " ");
    }
  }
  return true;
}

void composeFormat(ProgramState& state) {
  state.screen.clear();
  for (int f = 1; f <= state.fieldCount; ++f) placeField(state, f);
  startEmptyFormat(state);
  const int maxEntries = state.halfWidth + 2;
  while (state.entryCount < maxEntries) {
    setInputRule(state, " z", upTo(12));
    std::string answer =
        askQuestion(state, "Column=" + integerText(state.columnCounter) + ". Field to List:");
    if (answer.empty()) break;
    if (answer == "/") {
      addEntry(state, 0);
      continue;
    }
    int field = state.fieldNamed(answer);
    if (field == 0) {
      waitForEnter(state, "FIELD UNKNOWN.");
      continue;
    }
    addEntry(state, field);
    showMarker(state, field);
  }
  offerToSave(state);
}

}  // namespace kartei
