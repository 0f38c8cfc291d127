/*
 * Builds a database definition from fields typed at the screen and writes its first files. The
 * fields gather in the program state, are shown for confirmation and are typed again from the
 * first until accepted; only then is the disk written. The writing steps can also be called on
 * their own, together with a test that refuses a name whose data or index already holds something.
 */
#include "app/define_database.h"

#include <filesystem>
#include <optional>
#include <string>

#include "app/layout_commands.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/text_file.h"
#include "platform/files/database_files.h"
#include "platform/files/journal.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"

namespace kartei {
namespace {

// Nothing means that no field was stored and the first must be asked again; Done ends the list,
// whether by an empty name or by reaching the limit.
enum class Entry { MoreFields, Done, Nothing };

std::string askFieldName(ProgramState& state) {
  if (state.fieldCount == 0) state.screen.putText("KEY ");
  state.screen.putText("FIELD NAME:");
  setFieldNameRule(state);
  std::string name = editLine(state);
  state.screen.lineEnd();
  return name;
}

int askFieldLength(ProgramState& state) {
  for (;;) {
    state.screen.putText(" FIELD LENGTH:");
    setInputRule(state, "09", between(1, 2));
    // The rule admits one or two digits, so the length is at most 99; an answer of 0 or 00 still
    // passes it and is caught by the test below, which beeps and asks again.
    int length = roundToInteger(readNumber(editLine(state)));
    state.screen.lineEnd();
    if (length >= 1) return length;
    state.screen.beep();
  }
}

// Takes one field; says whether more may follow.
Entry enterFieldDefinition(ProgramState& state) {
  std::string name = askFieldName(state);
  if (name.empty()) {
    if (state.fieldCount > 0) return Entry::Done;
    waitForEnter(state, "AT LEAST 1 ITEM IS REQUIRED.");
    return Entry::Nothing;
  }
  int length = askFieldLength(state);
  // The count is raised first, so fields are numbered from 1 and fieldCount is also the number of
  // the last one.
  state.setField(++state.fieldCount, name, length);
  // Tested after the field is stored, so the last field taken is number halfWidth + 1: with a
  // halfWidth of 40, the 41st is kept and ends the list.
  if (state.fieldCount > state.halfWidth) {
    waitForEnter(state, "No more fields.");
    return Entry::Done;
  }
  return Entry::MoreFields;
}

void enterFields(ProgramState& state) {
  // A layout that was turned down is started afresh here: numbering begins at 1 again and the
  // first prompt says KEY.
  state.fieldCount = 0;
  state.screen.clear();
  for (;;) {
    Entry entry = enterFieldDefinition(state);
    if (entry == Entry::Done) return;
    if (entry == Entry::Nothing) state.screen.clear();
  }
}

bool layoutConfirmed(ProgramState& state) {
  state.inputRule.upperCase = true;
  std::string answer = showLayout(state, "Is this all correct:");
  // Whatever does not begin with N accepts the layout, an empty answer included.
  return !answer.starts_with("N");
}

// A new index holds only its end entry: "\" and a line end.
void writeEmptyIndex(const ProgramState& state) {
  TextFileWriter file(state.platform.disk, databaseFileName(state.baseName, DatabaseFile::index));
  file.putChar(static_cast<std::uint8_t>(kEndMark));
  file.lineEnd();
  file.close();
}

// The file `name`, opened for reading only; none when there is no such file.
std::optional<RandomAccessFile> openForLooking(const Disk& disk, const std::string& name) {
  const std::optional<std::filesystem::path> path = disk.find(name);
  if (!path) return std::nullopt;
  return std::make_optional<RandomAccessFile>(disk, *path, fileSubject(name, *path),
                                              RandomAccessFile::Mode::ReadOnly);
}

// True when the file holds a byte that is not zero, read in bounded pieces.
bool holdsBytes(const RandomAccessFile& file) {
  constexpr std::size_t kPiece = 64 * 1024;
  const std::uint64_t size = file.size();
  // Stops at the first piece with a non-zero byte; an empty file is never read and gives false.
  for (std::uint64_t at = 0; at < size; at += kPiece)
    if (file.readAt(at, kPiece).find_first_not_of('\0') != std::string::npos) return true;
  return false;
}

bool dataHoldsBytes(const ProgramState& state) {
  const auto data =
      openForLooking(state.platform.disk, databaseFileName(state.baseName, DatabaseFile::data));
  return data && holdsBytes(*data);
}

// True when the .INX holds an entry of some layout: a byte that is not
// zero, and a first byte that is not "\" (an index that ends at slot 1
// whatever the length of its entries).
bool indexHoldsEntries(const ProgramState& state) {
  const auto index =
      openForLooking(state.platform.disk, databaseFileName(state.baseName, DatabaseFile::index));
  // The order matters: holdsBytes proves that there is a first byte before it is read. An index
  // starting with "\" counts as empty whatever follows it.
  return index && holdsBytes(*index) && index->readAt(0, 1) != std::string(1, kEndMark);
}

}  // namespace

void defineDatabase(ProgramState& state) {
  do enterFields(state);
  while (!layoutConfirmed(state));
  writeNewDatabaseFiles(state);
}

void rollBackCutShortChange(const ProgramState& state) {
  Journal(state.platform.disk, state.baseName, journalRules()).recover();
}

// Does not look for the .HDR itself, though its message says that it is missing, so call it only
// for a name without a layout. Data is reported ahead of the index, which is examined only when
// there is no data.
void refuseFilesInTheWay(const ProgramState& state) {
  const bool data = dataHoldsBytes(state);
  if (!data && !indexHoldsEntries(state)) return;
  const std::string& name = state.baseName;
  const std::string dataName = databaseFileName(name, DatabaseFile::data);
  const std::string indexName = databaseFileName(name, DatabaseFile::index);
  failWithDetail(FailureKind::FileAlreadyExists,
                 (data ? dataName + " holds data" : indexName + " holds index entries") + ", but " +
                     databaseFileName(name, DatabaseFile::layout) +
                     ", its layout, is missing: a definition from a file would write over it. To "
                     "use it, define the layout again at the screen; to define " +
                     name + " anew, move " + dataName + " and " + indexName + " away");
}

// An index with entries is left as it stands, so that defining a lost layout again at the screen
// can bring the existing files back into use.
void writeNewIndex(const ProgramState& state) {
  if (!indexHoldsEntries(state)) writeEmptyIndex(state);
}

void writeNewDatabaseFiles(const ProgramState& state) {
  // The rollback comes first because it may change the index that the next step examines. The
  // layout comes last because a name counts as defined by its .HDR: a run stopped before that
  // leaves no new definition.
  rollBackCutShortChange(state);
  writeNewIndex(state);
  writeLayoutFile(state);
}

}  // namespace kartei
