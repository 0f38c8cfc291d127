// The .RPT file: a saved report format.
//
// Name: the data drive (the first two characters of baseName, "B:"), the
// format's name of 1 to 8 letters or digits, then ".RPT"; the file lies in
// the current directory of the data drive. It names no database: its field
// numbers refer to whatever layout is open when it is used.
//
// Contents, a text file: one line per entry, in the order of the entries,
// each the entry written as a printed integer (a blank, the digits, a blank)
// and 0D 0A; after the last line the byte 1A, then zeros up to a multiple of
// 128 bytes, never read. An entry is a field number, or 0 for a line break.
//
// Example: field 1, field 3, a line break, field 2 is stored as the 21 bytes
//   20 31 20 0D 0A  20 33 20 0D 0A  20 30 20 0D 0A  20 32 20 0D 0A  1A
// An empty format is the byte 1A alone.
//
// Reading takes the number items up to the byte 1A or the physical end of
// the file; an item ends at a comma, a blank or a line end, so the line
// "1 3 0 2" or the lines " 1 3" and " 0 , 2 " are the same four entries. A
// file holding an item that is not a whole number from 0 to the open
// layout's fieldCount, or more than 42 entries, is no format for this
// layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"

namespace kartei {

// drive + name + ".RPT"; the name "*" gives the pattern of every format.
std::string formatFileName(const ProgramState& state, std::string_view name);

// The entries of the format file `name`; nothing when the contents are not
// a format for the open layout. A missing or unreadable file raises its
// failure ("File not found", ...).
std::optional<std::vector<int>> readFormatFile(const ProgramState& state, std::string_view name);

// Writes formatEntry 1 to entryCount as the format file `name`. The old file
// of that name is replaced only once the new one is complete.
void saveFormat(const ProgramState& state, std::string_view name);

}  // namespace kartei
