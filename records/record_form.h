// The record form: every field has a fixed place on the screen computed from
// its number. Field i stands in band b = i / 22, on row (i mod 22) + 2, its
// name at column 40 * b + 1 and its value at column 40 * b + 14. So fields 1
// to 21 are on rows 3 to 23 of the left half, fields 22 to 43 on rows 2 to
// 23 of the right half.
#pragma once

#include <string>
#include <string_view>

#include "app/program_state.h"

namespace kartei {

struct FieldPlace {
  int row;
  int nameColumn;
  int valueColumn;
};
FieldPlace fieldPlace(int field);

// True when field i's place lies on the screen. On a 40-column screen the
// second band (fields 22 and above of a layout defined on 80 columns) does
// not: such fields are left off the forms, keep their values and can still
// be named where a name is asked.
bool fieldFitsScreen(const ProgramState& state, int field);
// Prints field i's name at its place and leaves the cursor at its value
// place; false (and nothing printed) when the place is off the screen.
bool placeField(ProgramState& state, int field);
// placeField and the value, in full, for every field on the screen.
void showFieldValues(ProgramState& state);
// Clears the screen, "RECORD #" and currentSlot on row 1, then the fields.
void showRecord(ProgramState& state);
// Reads data record d and splits it into fieldValues.
void loadRecord(ProgramState& state, int dataRecord);
// The characters refused at the first place of field 1: its first byte is
// the first byte of the index entry, where they mark a free entry or the end.
inline constexpr std::string_view kFirstFieldRefused = "/\\";

// The rule under which field i's value is typed: the digits, signs, point
// and blank for a numeric field, kValueCharacters for the others; at most
// the field's length; kFirstFieldRefused at the first place of field 1. A
// numeric field's value must be a number of the system (refuseNonNumber):
// one too large to read would end every report that totals the field.
InputRule fieldValueRule(const ProgramState& state, int field);
// The rule of a numeric field of `length` that is not the first.
InputRule numberValueRule(int length);
// Splits the bytes of a data record into fieldValues.
void splitRecord(ProgramState& state, std::string_view record);
// The bytes of field i (its whole length) in a data record, where they stand.
std::string_view fieldInRecord(const ProgramState& state, std::string_view record, int field);
// Lets the user type field i's value at the cursor; stores it filled with
// blanks in fieldValues and returns the text as typed.
std::string enterField(ProgramState& state, int field);
// Shows the record under "THIS DATA WAS ENTERED:" and asks "Is this right? ".
std::string confirmRecord(ProgramState& state);
// Walks the fields under "MODIFYING #" and lets the user retype any of them.
void modifyFields(ProgramState& state);

// The headers of the forms, on row 1 at their columns from halfWidth.
void showFormHeader(ProgramState& state, int offset, const std::string& text);
void showAddingHeader(ProgramState& state);

}  // namespace kartei
