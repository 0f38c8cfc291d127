// The .HDR file, the record layout: a text file of two lines per field, in
// field order, the name and then the length as a printed integer:
//   NAME CR LF " 20 " CR LF QTY# CR LF " 5 " CR LF 26
// (24 bytes for NAME 20 and QTY# 5, in a 128-byte block). There is no count
// and no other marker: the number of fields is the number of line pairs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/program_state.h"

namespace kartei {

inline constexpr int kMaxFieldLength = 99;
inline constexpr int kMaxFieldNameLength = 12;

// True when baseName.HDR holds bytes: a .HDR of none (what a definition
// cut short leaves once it is rolled back) defines no database.
bool isDefined(const ProgramState& state);

// Reads baseName.HDR into the layout (fieldCount, names, lengths,
// recordLength, indexEntryLength); one of no bytes is failMissingDatabase.
// A file the layout cannot hold (more than 42 fields, a length outside 1 to
// 99, a name without its length line) is the failure BadLayout with a
// message naming the fault.
void readLayoutFile(ProgramState& state);

// The record shape that the bytes of a layout file give; none when
// readLayoutFile would refuse them.
std::optional<RecordShape> layoutShapeOf(std::string_view layoutBytes);
// What the journal of every database is checked against: layoutShapeOf,
// and the largest files of any layout (9,999 records of 42 fields of 99
// characters, the .HDR of 42 fields).
const JournalRules& journalRules();

// Sets recordLength and indexEntryLength for the fields of the layout.
void settleRecordLengths(ProgramState& state);

// Writes the layout to baseName.HDR, replacing the old file when complete.
void writeLayoutFile(const ProgramState& state);
// The bytes that writeLayoutFile would write.
Bytes layoutFileContents(const ProgramState& state);

// The rule for typing a field name (0 to 12 characters) so that it reads
// back unchanged from the .HDR: space to "z" but the comma and the double
// quote, no blank at the first place, and Enter refused after a blank.
InputRule fieldNameRule();
void setFieldNameRule(Console& console);
// What a field name is, in words.
inline constexpr std::string_view kFieldNameRule =
    "1 to 12 characters from the blank to \"z\", no comma or double quote, no blank at either "
    "end";
// Why `name` (stored bytes) can be no field's name: empty, or refused by
// fieldNameRule; nothing when it can.
std::string fieldNameFault(std::string_view name);

}  // namespace kartei
