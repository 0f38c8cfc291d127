// Report formats: choosing a saved one, loading it, or composing a new one
// on the record form. A format is formatEntry 1 to entryCount, each a field
// number or 0 for a line break; columnCounter is the width of its last line
// (each field's length and a blank), and multiLine is set by a line break.
#pragma once

#include <string_view>

#include "app/program_state.h"

namespace kartei {

// Lists the saved formats of the data drive from row 11 and asks for one:
// a name loads that format, an empty answer composes one. When no format is
// listed (none saved, or the drive cannot be read), or the one named is
// missing or unreadable, composing follows at once and nothing is said.
void chooseFormat(ProgramState& state);

// Reads the format file `name` into the format and shows it from row 10:
// each field's name and a blank, "/" ending each line of the report. False,
// with the format and the screen untouched, when the file is missing,
// cannot be read or is no format for the open layout.
bool loadFormat(ProgramState& state, std::string_view name);

// Builds a format from the field names typed at "Column= n. Field to List:"
// over the record form: "/" is a line break, an empty answer ends, and so
// does reaching halfWidth + 2 entries. Each chosen field is marked on the
// form with the number of its entry. Then offers to save the format.
void composeFormat(ProgramState& state);

}  // namespace kartei
