#include "ixorder/sort_program.h"

#include <filesystem>
#include <string>

#include "app/database.h"
#include "app/hand_off.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "ixorder/sort_index.h"
#include "platform/ground/failure.h"
#include "platform/ground/own_directory.h"
#include "records/checked_files.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr int kNarrowScreen = 40;
constexpr int kWideScreen = 80;
constexpr int kHeadingOffset = 8;  // from halfWidth: "SORTING " and a name of up to 8
constexpr int kNoField = 0;        // as ProgramState::fieldNamed says none

void setScreen(ProgramState& state, int width) {
  // Any width other than 40 becomes 80, so halfWidth is either 20 or 40.
  state.screenWidth = width == kNarrowScreen ? kNarrowScreen : kWideScreen;
  state.halfWidth = state.screenWidth / 2;
  state.screen.setColour(kNormalColour);
  state.screen.setWidth(state.screenWidth);
}

// The .HDR may have changed since kartei wrote CHAIN.EZ; entries of another
// length would be cut apart.
void checkLayoutAgrees(const ProgramState& state, const SortRequest& request) {
  if (state.recordLength == request.recordLength &&
      state.indexEntryLength == request.indexEntryLength)
    return;
  failWithMessage(FailureKind::BadLayout, state.baseName + ".HDR gives record length " +
                                              std::to_string(state.recordLength) +
                                              " and entry length " +
                                              std::to_string(state.indexEntryLength) +
                                              ", CHAIN.EZ " + std::to_string(request.recordLength) +
                                              " and " + std::to_string(request.indexEntryLength));
}

void showHeading(ProgramState& state) {
  // The first two characters of the base name are left out, so B:STAMPS is headed SORTING STAMPS;
  // the base name must have at least two characters.
  showFormHeader(state, kHeadingOffset, "SORTING " + state.baseName.substr(2));
  for (int f = 1; f <= state.fieldCount; ++f) placeField(state, f);
}

// The field to sort on, or kNoField for Enter alone.
int askSortField(ProgramState& state) {
  for (;;) {
    setInputRule(state, " z", upTo(12));
    std::string name = askQuestion(state, "Sort on which field:");
    if (name.empty()) return kNoField;
    int field = state.fieldNamed(name);
    if (field != kNoField) return field;
    state.screen.beep();
  }
}

SortOrder askSortOrder(ProgramState& state) {
  setInputRule(state, "AAaaDDdd", exactly(1), Case::upper);
  return askQuestion(state, "Ascending or Descending (A or D):") == "D" ? SortOrder::Descending
                                                                        : SortOrder::Ascending;
}

}  // namespace

void runSortProgram(ProgramState& state) {
  Disk& disk = state.platform.disk;
  SortRequest request = readSortRequest(disk);
  state.baseName = request.baseName;
  setScreen(state, request.screenWidth);
  ScannedEntries entries = openDatabase(state, OpenFor::Rewrite);
  checkLayoutAgrees(state, request);
  showHeading(state);
  int field = askSortField(state);
  if (field != kNoField) {
    const SortOrder order = askSortOrder(state);
    // The journal of the last change before the sort, emptied but maybe
    // not yet durably, must not come back over the new index.
    state.journal->settle();
    sortIndex(state, std::move(entries), field, order, state.platform.collation);
  }
  // kartei, started next, takes the counts of the files as they are now
  // rather than scanning the index again.
  state.databaseLock->setNoteToHandOn(noteOfFiles(state));
  state.closeAllFiles();
  writeHandBack(disk, state.baseName);
  state.platform.starter.start("kartei", state.databaseLock);
}

std::string sortStartRefusal() {
  // CHAIN.EZ lies in the current directory, whatever the drives are.
  const std::filesystem::path here = currentDirectory();
  try {
    if (Disk(posixFileSystem(), {}, here).exists(kHandOffFile)) return {};
  } catch (const Failure&) {
    return {};  // the run itself meets the failure and reports it
  }
  return "ixorder is started by kartei's SOR command, which hands it the database in " +
         std::string(kHandOffFile) + "; there is none in " + here.string();
}

}  // namespace kartei
