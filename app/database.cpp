#include "app/database.h"

#include <array>
#include <string>
#include <string_view>

#include "app/define_database.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/listing.h"
#include "platform/failure.h"
#include "records/index_files.h"
#include "records/index_scan.h"

namespace kartei {
namespace {

// The texts F1 to F10 type once a database is open: the command words and Enter.
constexpr std::array<std::string_view, 10> kFunctionKeyWords = {"ADD", "MOD", "DEL", "DIS", "FIN",
                                                                "LIS", "SOR", "LAY", "NAM", "END"};

std::string databaseName(const ProgramState& state) { return state.baseName.substr(2); }

void askDrive(ProgramState& state) {
  setInputRule(state, "ADad", 101, true);
  state.baseName = askQuestion(state, "Which drive (ABCD) has the Data:") + ":";
}

void showDefinedDatabases(ProgramState& state) {
  state.screen.clear();
  state.screen.moveTo(5, 1);
  state.screen.putText("These files are defined:");
  state.screen.lineEnd();
  state.screen.lineEnd();
  try {
    listDirectory(state, state.baseName + "*.HDR");
    blankListedExtensions(state);
  } catch (const Failure& failure) {
    // No database on the drive: the name is asked all the same.
    if (!isNothingToList(failure)) throw;
  }
}

bool layoutExists(const ProgramState& state) {
  return state.platform.disk.exists(state.baseName + ".HDR");
}

// Offers to define a new database; true when it was defined.
bool offerDefinition(ProgramState& state) {
  state.screen.clear();
  state.screen.moveTo(10, state.halfWidth - 10);
  state.screen.putText(databaseName(state) + " IS A NEW FILE");
  state.screen.lineEnd();
  if (askYesNo(state, "Do you want to define it? ") == "N") return false;
  // Another run may be defining the same name: the lock comes first.
  state.lockDatabase();
  defineDatabase(state);
  return true;
}

}  // namespace

void chooseDatabase(ProgramState& state) {
  for (;;) {
    askDrive(state);
    showDefinedDatabases(state);
    state.baseName += askFileName(state, "WHAT FILE:");
    if (layoutExists(state)) {
      state.screen.clear();
      break;
    }
    if (offerDefinition(state)) break;
  }
  openDatabase(state);
}

void openDatabase(ProgramState& state) {
  state.screen.putText("Opening " + databaseName(state));
  state.screen.lineEnd();
  state.lockDatabase();
  Disk& disk = state.platform.disk;
  disk.removeLeftTemporaries(state.baseName);
  readLayoutFile(state);
  state.indexFile.emplace(disk, state.baseName + ".INX", state.indexEntryLength);
  ScannedEntries entries = scanIndex(state);
  state.dataFile.emplace(disk, state.baseName + ".DTA", state.recordLength + 1);
  // A database handed back by the sort was mended at its first opening and
  // held since, only its entries put in a new order: there is nothing to mend.
  if (!state.databaseLock->wasHandedOn()) mendInterruptedCommand(state, std::move(entries));
  for (std::size_t key = 0; key < kFunctionKeyWords.size(); ++key)
    state.programFunctionKey(static_cast<int>(key), std::string(kFunctionKeyWords[key]) + "\r");
}

}  // namespace kartei
