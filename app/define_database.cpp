#include "app/define_database.h"

#include <filesystem>
#include <string>

#include "app/layout_commands.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/text_file.h"
#include "platform/files/journal.h"
#include "records/index_files.h"

namespace kartei {
namespace {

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
  state.setField(++state.fieldCount, name, length);
  if (state.fieldCount > state.halfWidth) {
    waitForEnter(state, "No more fields.");
    return Entry::Done;
  }
  return Entry::MoreFields;
}

void enterFields(ProgramState& state) {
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
  return !answer.starts_with("N");
}

// A new index holds only its end entry: "\" and a line end.
void writeEmptyIndex(const ProgramState& state) {
  TextFileWriter file(state.platform.disk, state.baseName + ".INX");
  file.putChar(static_cast<std::uint8_t>(kEndMark));
  file.lineEnd();
  file.close();
}

}  // namespace

void defineDatabase(ProgramState& state) {
  do enterFields(state);
  while (!layoutConfirmed(state));
  writeNewDatabaseFiles(state);
}

void beginNewDatabase(const ProgramState& state) {
  const Disk& disk = state.platform.disk;
  Journal(disk, state.baseName, journalRules()).discard();
  const std::string dataName = state.baseName + ".DTA";
  const std::filesystem::path dataPath = disk.pathForCreate(dataName);
  RandomAccessFile data(disk, dataPath, fileSubject(dataName, dataPath));
  data.truncateTo(0);
  data.flush();
  writeEmptyIndex(state);
}

void writeNewDatabaseFiles(const ProgramState& state) {
  beginNewDatabase(state);
  writeLayoutFile(state);
}

}  // namespace kartei
