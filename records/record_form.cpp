#include "records/record_form.h"

#include <algorithm>

#include "console/device.h"
#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/record_file.h"

namespace kartei {
namespace {

// The digits, "-", ".", "+" and the blank: what a numeric field takes.
constexpr std::string_view kNumberCharacters = "09-.++  ";

constexpr int kFieldsPerBand = 22;
constexpr int kBandWidth = 40;
constexpr int kValueOffset = 13;

// Offsets of the form headers from halfWidth.
constexpr int kAddingOffset = 18;
constexpr int kConfirmingOffset = 15;
constexpr int kShowingOffset = 16;
constexpr int kModifyingOffset = 14;

std::string& valueOf(ProgramState& state, int field) { return state.fieldValue(field); }

}  // namespace

// Field 25, for example, falls in band 1: row 25 % 22 + 2 = 5, name at column 41, value at column
// 54.
FieldPlace fieldPlace(int field) {
  int band = field / kFieldsPerBand;
  int nameColumn = kBandWidth * band + 1;
  return {field % kFieldsPerBand + 2, nameColumn, nameColumn + kValueOffset};
}

// Tests where the value starts, not where it ends: in band 1 that is column 54, beyond a width of
// 40 but within 80.
bool fieldFitsScreen(const ProgramState& state, int field) {
  return fieldPlace(field).valueColumn <= state.screenWidth;
}

bool placeField(ProgramState& state, int field) {
  if (!fieldFitsScreen(state, field)) return false;
  FieldPlace place = fieldPlace(field);
  state.screen.moveTo(place.row, place.nameColumn);
  state.screen.putText(state.fieldName(field));
  state.screen.moveTo(place.row, place.valueColumn);
  return true;
}

void showFieldValues(ProgramState& state) {
  for (int f = 1; f <= state.fieldCount; ++f)
    if (placeField(state, f)) state.screen.putText(valueOf(state, f));
}

void showFormHeader(ProgramState& state, int offset, const std::string& text) {
  state.screen.clear();
  state.screen.moveTo(1, state.halfWidth - offset);
  state.screen.putText(text);
}

void showAddingHeader(ProgramState& state) {
  showFormHeader(state, kAddingOffset, "ADDING AT #" + printedInteger(state.slotNo));
}

void showRecord(ProgramState& state) {
  showFormHeader(state, kShowingOffset, "RECORD #" + printedInteger(state.currentSlot));
  showFieldValues(state);
}

void loadRecord(ProgramState& state, int dataRecord) {
  splitRecord(state, state.dataFile->read(dataRecord));
}

void splitRecord(ProgramState& state, std::string_view record) {
  std::size_t position = 0;
  for (int f = 1; f <= state.fieldCount; ++f) {
    auto length = static_cast<std::size_t>(state.fieldLength(f));
    const std::string_view bytes = record.substr(position, length);
    std::string& value = valueOf(state, f);
    // A value of the record before, of the same layout, has the length of
    // the new one: its bytes are copied over it (a report splits every record).
    if (value.size() == bytes.size())
      std::copy(bytes.begin(), bytes.end(), value.begin());
    else
      value.assign(bytes);
    position += length;
  }
}

// The result points into the caller's bytes and is valid only as long as they are.
std::string_view fieldInRecord(const ProgramState& state, std::string_view record, int field) {
  std::size_t position = 0;
  for (int f = 1; f < field; ++f) position += static_cast<std::size_t>(state.fieldLength(f));
  return record.substr(position, static_cast<std::size_t>(state.fieldLength(field)));
}

// Starts from a fresh rule each time, so field 1's refused characters do not carry over to later
// fields.
InputRule fieldValueRule(const ProgramState& state, int field) {
  InputRule rule;
  rule.allowedPairs = state.isNumericField(field) ? kNumberCharacters : kValueCharacters;
  rule.lengthCode = state.fieldLength(field);
  // A value that is no number would end every report that totals it.
  rule.refuseNonNumber = state.isNumericField(field);
  // A first field beginning with "/" or "\\" would read as a free entry or
  // as the end of the index, and the record would be lost.
  if (field == 1) rule.refusedFirst = std::string(kFirstFieldRefused);
  return rule;
}

InputRule numberValueRule(int length) {
  InputRule rule;
  rule.allowedPairs = kNumberCharacters;
  rule.lengthCode = length;
  rule.refuseNonNumber = true;
  return rule;
}

std::string enterField(ProgramState& state, int field) {
  int length = state.fieldLength(field);
  // Must precede editLine, which takes no rule of its own.
  state.inputRule = fieldValueRule(state, field);
  std::string typed = editLine(state);
  valueOf(state, field) = fillToLength(typed, length);
  return typed;
}

std::string confirmRecord(ProgramState& state) {
  showFormHeader(state, kConfirmingOffset, "THIS DATA WAS ENTERED:");
  state.screen.lineEnd();
  showFieldValues(state);
  return askYesNo(state, "Is this right? ");
}

void modifyFields(ProgramState& state) {
  showFormHeader(state, kModifyingOffset, "MODIFYING #" + printedInteger(state.currentSlot));
  for (int f = 1; f <= state.fieldCount; ++f) {
    if (!placeField(state, f)) continue;
    state.screen.putText(valueOf(state, f));
    setInputRule(state, "MMmm", upTo(1), Case::upper);
    if (askPressEnter(state, "Press 'M' to modify, or") == "M") {
      state.screen.moveTo(fieldPlace(f).row, fieldPlace(f).valueColumn);
      enterField(state, f);
    }
  }
}

}  // namespace kartei
