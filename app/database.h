// Choosing, opening and (through defineDatabase) creating a database.
#pragma once

#include "app/program_state.h"

namespace kartei {

// Asks for the drive, lists the databases defined there, asks for the name;
// a new name may be defined. Ends by opening the database.
void chooseDatabase(ProgramState& state);

// Opens baseName: "Opening" and the name at the cursor, the layout read, the
// index opened as file 2 and scanned, the data opened as file 3 (each created
// empty when missing), F1 to F10 programmed with the command words.
void openDatabase(ProgramState& state);

}  // namespace kartei
