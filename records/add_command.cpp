#include "console/line_editor.h"
#include "console/record_file.h"
#include "records/index_files.h"
#include "records/record_commands.h"
#include "records/record_form.h"

namespace kartei {
namespace {

// Types the fields of the new record on the adding form; a field whose place
// is off the screen is stored blank. False when the first field is left empty.
bool typeNewRecord(ProgramState& state) {
  for (int f = 1; f <= state.fieldCount; ++f) {
    if (!placeField(state, f)) {
      state.fieldValue(f) = fillToLength("", state.fieldLength(f));
      continue;
    }
    if (enterField(state, f).empty() && f == 1) return false;
  }
  return true;
}

}  // namespace

void addCommand(ProgramState& state) {
  for (;;) {
    if (!pickAddSlot(state)) {
      waitForEnter(state, "DATABASE FULL.");
      return;
    }
    showAddingHeader(state);
    if (!typeNewRecord(state)) return;
    // Once typed, the record goes where it was placed, however often it is corrected.
    while (confirmRecord(state) == "N") {
      state.currentSlot = state.slotNo;
      modifyFields(state);
    }
    storeRecord(state);
  }
}

}  // namespace kartei
