// Defining a new database: its fields are typed one after another, the
// layout is confirmed, and the .HDR and (unless the name has an index of
// entries already) an index holding only its end entry are written.
#pragma once

#include "app/program_state.h"

namespace kartei {

// On return baseName.HDR and baseName.INX exist and the layout holds the new
// fields; there is no way to abandon the dialogue but to end the program.
void defineDatabase(ProgramState& state);

// What a definition does with the files it finds, the lock held. It never
// cuts or writes over a .DTA or an .INX that holds anything: the .DTA is
// left as it is (the opening creates it when missing), and so is an .INX
// that holds entries, so that a layout defined again over its own files
// finds its records (and another layout finds them kept until the user
// moves them away).

// Rolls back a command on the files of baseName that its journal shows was
// cut short: a definition finds them as the last whole command left them.
void rollBackCutShortChange(const ProgramState& state);
// Refuses, naming it and what to do ("File already exists"), a .DTA that
// holds any byte but zeros or an .INX that holds entries: for a definition
// that stores records at once, which would write over them.
void refuseFilesInTheWay(const ProgramState& state);
// Writes baseName.INX holding only its end entry, unless it holds entries.
void writeNewIndex(const ProgramState& state);
// The files of a newly defined database from the layout's names and
// lengths: rollBackCutShortChange, writeNewIndex, and last baseName.HDR,
// from which on the database is defined.
void writeNewDatabaseFiles(const ProgramState& state);

}  // namespace kartei
