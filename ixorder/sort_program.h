// The sort program ixorder. kartei's SOR command closes the database's
// files, names it in CHAIN.EZ and starts ixorder, handing on its lock;
// ixorder asks on the prompt line which field to sort the index on and in
// which order, sorts it, writes CHAIN.EZ with the base name and -1 and
// starts kartei again with the lock, which then reopens the database at once.
#pragma once

#include <string>

#include "app/program_state.h"

namespace kartei {

// The whole run of ixorder:
//  1. CHAIN.EZ is read (readSortRequest); a bad base name is refused and
//     the file stays as it is.
//  2. The screen is set to the width it names (40, otherwise 80).
//  3. The database is opened for the sort (openDatabase, OpenFor::Rewrite: the
//     lock taken over, a command cut short rolled back, the layout read);
//     a layout that does not give CHAIN.EZ's record and entry lengths is a
//     "Bad layout file" failure.
//  4. "SORTING " and the database name on row 1, the field names at their
//     places on the form.
//  5. "Sort on which field:" takes an exact field name (the first of that
//     name); an unknown name beeps and is asked again; Enter alone sorts
//     nothing. Then "Ascending or Descending (A or D):".
//  6. sortIndex, the files closed, CHAIN.EZ handed back, kartei started in
//     place of this program with the lock (ProgramStarter::start does not
//     return).
// Any failure on the way ends the program through the failure report with
// the old index and the old CHAIN.EZ in place, so kartei's next start is a
// normal one.
void runSortProgram(ProgramState& state);

// Before a start: empty when a hand-off waits in the current directory
// (CHAIN.EZ), otherwise why ixorder cannot run: it is started by kartei's
// SOR command, not by hand.
std::string sortStartRefusal();

}  // namespace kartei
