#include "app/layout_file.h"

#include <filesystem>
#include <optional>
#include <string>

#include "app/database_modes.h"
#include "console/device.h"
#include "console/line_editor.h"
#include "console/record_file.h"
#include "console/text_file.h"
#include "platform/files/database_files.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

std::string layoutFileName(const ProgramState& state) {
  return databaseFileName(state.baseName, DatabaseFile::layout);
}

[[noreturn]] void refuseLayout(const std::string& fileName, const std::string& fault,
                               std::source_location where = std::source_location::current()) {
  failWithMessage(FailureKind::BadLayout, "Bad layout file " + fileName + ": " + fault, where);
}

void writeLayout(const ProgramState& state, TextFileWriter& file) {
  for (int f = 1; f <= state.fieldCount; ++f) {
    writeItem(file, state.fieldName(f));
    writeLineEnd(file);
    writeItem(file, state.fieldLength(f));
    writeLineEnd(file);
  }
}

// Reads the fields of the layout file `fileName` in turn, handing each
// name and length to `put`; refuses what the layout cannot hold.
template <typename Put>
void readFields(TextFileReader& file, const std::string& fileName, Put put) {
  int count = 0;
  while (!file.atEndOfText()) {
    if (count == kMaxFields) refuseLayout(fileName, "more than 42 fields");
    std::string name = file.readText();
    if (file.atEndOfText()) refuseLayout(fileName, "the field " + name + " has no length");
    int length = file.readInteger();
    if (length < 1 || length > kMaxFieldLength)
      refuseLayout(fileName, "the field " + name + " has the length " + std::to_string(length));
    put(std::move(name), length);
    ++count;
  }
  if (count == 0) refuseLayout(fileName, "no fields");
}

// A line pair of the longest field name and a length of two digits:
// "NAMENAMENAME" CR LF " 99 " CR LF.
constexpr std::uint64_t kLargestFieldLines = kMaxFieldNameLength + 2 + 4 + 2;
// 9,999 records, the end record and the one written ahead of an ADD.
constexpr std::uint32_t kLargestRecordCount = kMaxSlots + 2;

}  // namespace

bool isDefined(const ProgramState& state) {
  const Disk& disk = state.platform.disk;
  const std::string name = layoutFileName(state);
  const std::optional<std::filesystem::path> path = disk.find(name);
  return path &&
         RandomAccessFile(disk, *path, fileSubject(name, *path), RandomAccessFile::Mode::ReadOnly)
                 .size() > 0;
}

void readLayoutFile(ProgramState& state) {
  // A missing layout is the reader's failure; one of no bytes, what the
  // rollback of a definition leaves, is no database.
  TextFileReader file(state.platform.disk, layoutFileName(state));
  if (file.heldNoBytes()) failMissingDatabase(state);
  state.fieldCount = 0;
  readFields(file, layoutFileName(state), [&state](std::string name, int length) {
    state.setField(++state.fieldCount, std::move(name), length);
  });
  settleRecordLengths(state);
}

std::optional<RecordShape> layoutShapeOf(std::string_view layoutBytes) {
  // The .HDR of a database not yet defined, asked about at each definition:
  // no fields, told without the cost of a first exception of the run.
  if (layoutBytes.empty()) return std::nullopt;
  RecordShape shape{1, 4};  // the carriage return, the data record number
  try {
    TextFileReader file{Bytes(layoutBytes)};
    readFields(file, "", [&shape](const std::string&, int length) {
      shape.recordBytes += static_cast<std::uint32_t>(length);
      shape.entryBytes += 2;
    });
  } catch (const Failure& failure) {
    const FailureKind kind = failure.kind();
    if (kind != FailureKind::BadLayout && kind != FailureKind::InputPastEnd &&
        kind != FailureKind::Overflow)
      throw;
    return std::nullopt;
  }
  return shape;
}

const JournalRules& journalRules() {
  static constexpr std::uint64_t kLargestRecord = kMaxFields * kMaxFieldLength + 1;
  static constexpr std::uint64_t kLargestEntry = 2 * kMaxFields + 4;
  static constexpr JournalRules kRules = {
      layoutShapeOf, wholeBlocks(kLargestRecordCount * kLargestRecord),
      wholeBlocks(kLargestRecordCount * kLargestEntry),
      wholeBlocks(kMaxFields * kLargestFieldLines + 1), kLargestRecordCount};
  return kRules;
}

void settleRecordLengths(ProgramState& state) {
  state.recordLength = 0;
  for (int f = 1; f <= state.fieldCount; ++f) state.recordLength += state.fieldLength(f);
  // Two bytes per field and four more: for lengths 20 and 5 the record length is 25 and the entry
  // length 2 * 2 + 4 = 8.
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

// The characters pair up as ranges: blank to !, # to + and - to z. The gaps between them are the
// double quote and the comma.
InputRule fieldNameRule() { return InputRule{" !#+-z", kMaxFieldNameLength, false, " ", true}; }

void setFieldNameRule(Console& console) { console.inputRule = fieldNameRule(); }

std::string fieldNameFault(std::string_view name) {
  if (!name.empty() && ruleAccepts(fieldNameRule(), name)) return {};
  return "not a field name: " + std::string(kFieldNameRule);
}

}  // namespace kartei
