#include "app/database.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_menu.h"
#include "app/define_database.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/listing.h"
#include "platform/files/database_files.h"
#include "platform/ground/failure.h"
#include "records/checked_files.h"
#include "records/index_files.h"
#include "records/index_scan.h"

namespace kartei {
namespace {

std::string databaseName(const ProgramState& state) { return state.baseName.substr(2); }

void askDrive(ProgramState& state) {
  setInputRule(state, "ADad", exactly(1), Case::upper);
  state.baseName = askQuestion(state, "Which drive (ABCD) has the Data:") + ":";
}

void showDefinedDatabases(ProgramState& state) {
  state.screen.clear();
  state.screen.moveTo(5, 1);
  state.screen.putText("These files are defined:");
  state.screen.lineEnd();
  state.screen.lineEnd();
  try {
    listDirectory(state, databaseFileName(state.baseName + "*", DatabaseFile::layout));
    blankListedExtensions(state);
  } catch (const Failure& failure) {
    // No database on the drive: the name is asked all the same.
    if (!isNothingToList(failure)) throw;
  }
}

// A command cut short comes first: when its journal is there, the lock is
// taken and the change rolled back before the name is looked up, so that a
// definition it made and did not finish is no database.
bool layoutExists(ProgramState& state) {
  Journal journal(state.platform.disk, state.baseName, journalRules());
  if (journal.inspect().state == JournalState::Complete) {
    state.lockDatabase();
    journal.recover();
  }
  return isDefined(state);
}

// Offers to define a new database; true when it was defined.
bool offerDefinition(ProgramState& state) {
  state.screen.clear();
  state.screen.moveTo(10, state.halfWidth - 10);
  state.screen.putText(databaseName(state) + " IS A NEW FILE");
  state.screen.lineEnd();
  if (askYesNo(state, "Do you want to define it? ") == "N") {
    state.databaseLock.reset();  // taken if a command cut short was rolled back
    return false;
  }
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

namespace {

void takeLock(ProgramState& state, OpenFor purpose) {
  if (purpose != OpenFor::Check) return state.lockDatabase();
  if (!state.databaseLock)
    state.databaseLock.emplace(state.platform.disk.lockForReading(state.baseName));
}

// Rolls back a command cut short, first of all: the rest of the opening
// reads the files as that command found them. Returns what the journal held.
JournalState recoverJournal(ProgramState& state, OpenFor purpose) {
  state.journal.emplace(state.platform.disk, state.baseName, journalRules());
  if (purpose == OpenFor::Check) return JournalState::None;
  return state.journal->recover();
}

// The check opens the files for reading only; every other opening creates
// a missing one (the index only for a new database, openIndexFile).
RandomAccessFile::Mode fileModeOf(OpenFor purpose) {
  return purpose == OpenFor::Check ? RandomAccessFile::Mode::ReadOnly
                                   : RandomAccessFile::Mode::Create;
}

// The .INX, created only for a new database: beside a .DTA that holds
// anything, a missing index is damage that a repair, not an opening, mends.
void openIndexFile(ProgramState& state, OpenFor purpose) {
  Disk& disk = state.platform.disk;
  const std::string name = databaseFileName(state.baseName, DatabaseFile::index);
  const RandomAccessFile::Mode mode = fileModeOf(purpose);
  const std::optional<std::filesystem::path> found = disk.find(name);
  if (mode == RandomAccessFile::Mode::Create && purpose != OpenFor::Repair && !found &&
      state.dataFile->size() > 0)
    throw Failure(FailureKind::DamagedDatabase,
                  name + " is missing, but " + state.baseName + ".DTA holds data records",
                  std::source_location::current(), repairHint(state.baseName));
  if (found)
    state.indexFile.emplace(disk, name, *found, state.indexEntryLength, mode);
  else
    state.indexFile.emplace(disk, name, state.indexEntryLength, mode);  // where it is created
}

// A database handed on with its lock across SOR was looked at whole by the
// opening before the sort and held since, only its entries put in a new
// order: the numbering of its index is all there is to look at again. So
// it is for files exactly as a check stamp describes them, the check that
// held them sound trusted (records/checked_files.h).
ScanDepth depthOf(const ProgramState& state, bool stamped) {
  const bool handedOn = state.databaseLock && state.databaseLock->wasHandedOn();
  return handedOn || stamped ? ScanDepth::Numbering : ScanDepth::Whole;
}

// Scans the index (and the data records where they need it), then holds
// the files sound as they were before the scan read them, with a new
// stamp when the stamp on the disk did not describe them. An opening that
// wants no entries reads no index at all where the stamp describes the
// files, or the note that came with a lock handed on across SOR: they give
// the counts. A journal found means a full check, whatever they say.
ScannedEntries scanOpenedFiles(ProgramState& state, OpenFor purpose, JournalState journalFound) {
  const std::optional<FilesNow> before = filesNow(state);
  const bool clean = journalFound == JournalState::None;
  const bool stamped = stampDescribes(state, before) && clean;
  ScannedEntries entries(static_cast<std::size_t>(state.indexEntryLength));
  if (stamped && purpose == OpenFor::Work)
    takeStampedSlots(state);
  else if (!(clean && purpose == OpenFor::Work && takeHandedSlots(state, before)))
    entries = scanIndex(state, depthOf(state, stamped));
  noteSoundFiles(state, before);
  leaveCheckStamp(state);
  return entries;
}

}  // namespace

ScannedEntries openDatabase(ProgramState& state, OpenFor purpose) {
  if (purpose == OpenFor::Work) {
    state.screen.putText("Opening " + databaseName(state));
    state.screen.lineEnd();
  }
  takeLock(state, purpose);
  Disk& disk = state.platform.disk;
  if (purpose != OpenFor::Check) disk.removeLeftTemporaries(state.baseName);
  const JournalState journalFound = recoverJournal(state, purpose);
  // The rollback may have undone a definition: readLayoutFile refuses the
  // .HDR of no bytes that it leaves.
  if (purpose == OpenFor::Define)
    settleRecordLengths(state);
  else
    readLayoutFile(state);
  state.dataFile.emplace(disk, databaseFileName(state.baseName, DatabaseFile::data),
                         state.recordLength + 1, fileModeOf(purpose));
  openIndexFile(state, purpose);
  if (purpose == OpenFor::Repair || purpose == OpenFor::Check)
    return ScannedEntries(static_cast<std::size_t>(state.indexEntryLength));
  ScannedEntries entries = scanOpenedFiles(state, purpose, journalFound);
  if (purpose == OpenFor::Work) programCommandKeys(state);
  return entries;
}

}  // namespace kartei
