// PRT.CTL, the printer control file in the current directory, read at every
// start. Its items (a line or part of a line, ended by a comma or the line
// end) are "/40" for a 40-column screen, "/80" and "/132" to start the
// normal and the condensed printer string, and the character codes that go
// into the string started last. Example, the file
//   /80 CR LF 18 CR LF /132 CR LF 15,27 CR LF 26
// that is the bytes
//   2F 38 30 0D 0A 31 38 0D 0A 2F 31 33 32 0D 0A 31 35 2C 32 37 0D 0A 1A
// (then zeros up to byte 128) makes printerNormal the character 18 and
// printerCondensed the characters 15 and 27, on an 80-column screen.
#pragma once

#include <string_view>

#include "app/program_state.h"

namespace kartei {

inline constexpr std::string_view kPrinterControlFile = "PRT.CTL";

// Sets screenWidth, printerNormal and printerCondensed from PRT.CTL. Without
// PRT.CTL the strings are the characters 18 and 15; with it both start
// empty. Codes before the first "/80" or "/132" are ignored; an item that is
// no directive counts by its number (text as 0, halves rounded away from
// zero). A file that cannot be read as items, or a code outside 0 to 255,
// ends the reading with what was read so far; a failure of the disk itself
// goes on to the caller.
void readPrinterControl(ProgramState& state);

}  // namespace kartei
