// Defining a new database: its fields are typed one after another, the
// layout is confirmed, and the .HDR and an index holding only its end entry
// are written.
#pragma once

#include "app/program_state.h"

namespace kartei {

// On return baseName.HDR and baseName.INX exist and the layout holds the new
// fields; there is no way to abandon the dialogue but to end the program.
void defineDatabase(ProgramState& state);

// The files of a newly defined database from the layout's names and
// lengths: baseName.HDR, and baseName.INX holding only its end entry.
void writeNewDatabaseFiles(const ProgramState& state);

}  // namespace kartei
