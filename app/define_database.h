// Defining a new database: its fields are typed one after another, the
// layout is confirmed, and the .HDR and an index holding only its end entry
// are written.
#pragma once

#include "app/program_state.h"

namespace kartei {

// On return baseName.HDR and baseName.INX exist and the layout holds the new
// fields; there is no way to abandon the dialogue but to end the program.
void defineDatabase(ProgramState& state);

// The first files of a newly defined database, the lock held: what a run
// killed before a database of this name was defined may have left is
// cleared (a journal, and the bytes of the .DTA, the file of the lock),
// then baseName.INX is written holding only its end entry. No .HDR yet: the
// name is no database until writeLayoutFile writes it.
void beginNewDatabase(const ProgramState& state);
// The files of a newly defined database from the layout's names and
// lengths, in an order that lets it appear whole: beginNewDatabase, then
// last baseName.HDR, from which on the database is defined.
void writeNewDatabaseFiles(const ProgramState& state);

}  // namespace kartei
