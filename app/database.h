// Choosing, opening and (through defineDatabase) creating a database.
#pragma once

#include "app/program_state.h"
#include "records/index_files.h"

namespace kartei {

// Asks for the drive, lists the databases defined there, asks for the name;
// a new name may be defined. Ends by opening the database.
void chooseDatabase(ProgramState& state);

// What a database is opened for. Every opening takes its lock first, then
// rolls back a command that its journal shows was cut short (a database
// that may only be read and holds such a journal is refused, naming it),
// reads the layout and opens the index as file 2 and the data as file 3.
enum class OpenFor {
  // The screen, and the modes that read or change the database: "Opening"
  // and the name at the cursor, F1 to F10 programmed with the command
  // words; a database that breaks what a sound one keeps is refused
  // ("Damaged database", with the repair hint) and nothing is written. A
  // database handed on with its lock across SOR was looked at whole by the
  // opening before the sort: only the numbering of its index is looked at
  // again.
  Work,
  // A job that rewrites every entry (SOR's sort, an alteration): as Work
  // without the screen's text and keys, the entries read for it.
  Rewrite,
  // The repair: as Work, but a damaged database is its work, not a refusal.
  Repair,
  // The check: every file for reading only under a shared lock, and nothing
  // created, removed or rolled back ("File not found" for a missing file).
  Check,
  // A database being defined by an import: as Work, but its layout is the
  // one in the state, whose .HDR the import writes with its records.
  Define,
};

// Opens baseName for `purpose`. A new database (its .INX and .DTA both
// missing or empty) gets empty ones; a missing .INX beside a .DTA that
// holds records is damage.
// Returns the entries as the scan read them for Rewrite and Define; none
// for Work, whose commands read the index themselves, as Repair and Check do.
ScannedEntries openDatabase(ProgramState& state, OpenFor purpose = OpenFor::Work);

}  // namespace kartei
