#include "app/layout_file.h"

#include <string>

#include "app/database_modes.h"
#include "console/device.h"
#include "console/line_editor.h"
#include "console/text_file.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

std::string layoutFileName(const ProgramState& state) { return state.baseName + ".HDR"; }

[[noreturn]] void refuseLayout(const ProgramState& state, const std::string& fault,
                               std::source_location where = std::source_location::current()) {
  failWithMessage(FailureKind::BadLayout, "Bad layout file " + layoutFileName(state) + ": " + fault,
                  where);
}

void writeLayout(const ProgramState& state, TextFileWriter& file) {
  for (int f = 1; f <= state.fieldCount; ++f) {
    writeItem(file, state.fieldName(f));
    writeLineEnd(file);
    writeItem(file, state.fieldLength(f));
    writeLineEnd(file);
  }
}

}  // namespace

bool isDefined(const ProgramState& state) {
  const Disk& disk = state.platform.disk;
  const std::string name = layoutFileName(state);
  if (!disk.exists(name)) return false;
  const std::filesystem::path path = disk.existingPath(name);
  return RandomAccessFile(disk, path, fileSubject(name, path), RandomAccessFile::Mode::ReadOnly)
             .size() > 0;
}

void readLayoutFile(ProgramState& state) {
  // What the rollback of a definition leaves: a missing one is the reader's failure.
  if (state.platform.disk.exists(layoutFileName(state)) && !isDefined(state))
    failMissingDatabase(state);
  TextFileReader file(state.platform.disk, layoutFileName(state));
  state.fieldCount = 0;
  while (!file.atEndOfText()) {
    if (state.fieldCount == kMaxFields) refuseLayout(state, "more than 42 fields");
    std::string name = file.readText();
    if (file.atEndOfText()) refuseLayout(state, "the field " + name + " has no length");
    int length = file.readInteger();
    if (length < 1 || length > kMaxFieldLength)
      refuseLayout(state, "the field " + name + " has the length " + std::to_string(length));
    state.setField(++state.fieldCount, name, length);
  }
  if (state.fieldCount == 0) refuseLayout(state, "no fields");
  settleRecordLengths(state);
}

void settleRecordLengths(ProgramState& state) {
  state.recordLength = 0;
  for (int f = 1; f <= state.fieldCount; ++f) state.recordLength += state.fieldLength(f);
  state.indexEntryLength = 2 * state.fieldCount + 4;
}

void writeLayoutFile(const ProgramState& state) {
  TextFileWriter file(state.platform.disk, layoutFileName(state));
  writeLayout(state, file);
  file.close();
}

Bytes layoutFileContents(const ProgramState& state) {
  TextFileWriter file(state.platform.disk, layoutFileName(state));
  writeLayout(state, file);
  return file.closedContents();
}

InputRule fieldNameRule() { return InputRule{" !#+-z", kMaxFieldNameLength, false, " ", true}; }

void setFieldNameRule(Console& console) { console.inputRule = fieldNameRule(); }

std::string fieldNameFault(std::string_view name) {
  if (!name.empty() && ruleAccepts(fieldNameRule(), name)) return {};
  return "not a field name: " + std::string(kFieldNameRule);
}

}  // namespace kartei
