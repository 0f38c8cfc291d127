// What a sound database keeps, and the three ways of looking at it: the
// scan when a database is opened, the full check (`kartei --check`) and the
// repair (`kartei --repair`).
//
// A sound database, with n = slotCount:
//   - slots 1 to n of the .INX hold live or free entries, each ending in
//     four decimal digits; the data record numbers they name are 1 to n,
//     each once; slot n + 1 holds the end record ("\" and blanks; for n = 0
//     the one-line index of a new database, "\" CR LF 26, will do);
//   - data record d of a live entry is a live record (ending in CR) whose
//     fields begin with the entry's two-character prefixes; that of a free
//     entry is a deleted record ("/" throughout, then CR);
//   - data record n + 1 of the .DTA is the data end record (once a record
//     has been stored), and neither file ends inside a record up to there.
//
// Example of one fault per kind, for C:STOCK:
//   C:STOCK.INX slot 4 names data record 5 twice
//   C:STOCK.INX slot 2 is live but data record 2 is deleted
//   C:STOCK.DTA has no end record at data record 6
#pragma once

#include <string>
#include <vector>

#include "app/program_state.h"
#include "records/index_files.h"

namespace kartei {

// The entries of the index from slot 1 to where a scan stops (endsIndex, or
// slot kMaxSlots + 1 at the latest), read in one pass, and the faults of
// their numbering: digits that are not digits, a number outside 1 to the
// number of entries, a number named twice, a record at the stop that is
// neither an end record nor past the end.
struct IndexScan {
  ScannedEntries entries;           // slots 1 to n
  std::vector<std::string> faults;  // in slot order
};
IndexScan readIndexScan(ProgramState& state);

// Brings back a database whose last command was cut short between two of
// its writes (they are ordered so that the data file says what was meant):
// an entry that disagrees with its data record is made again from it (a
// modified, deleted or reused record), a live record just past the last
// slot becomes the last slot (a record added at the end), and missing end
// records are written. Writes only what disagrees, then makes it durable.
// Needs the files open, slotCount set by scanIndex and the entries it read;
// sets slotCount and firstFreeSlot anew for the index as mended. A database
// whose files are open for reading only is left as it is (and browsed so).
void mendInterruptedCommand(ProgramState& state, ScannedEntries entries);

// Every fault of the open database (files open, layout read), as lines that
// name the file and the place; none for a sound database.
std::vector<std::string> databaseFaults(ProgramState& state);

// Rebuilds the index of the open database from its data records: the order
// of the old index kept for every entry whose number is sound, its prefixes
// made again; data records that no sound entry names added at the end (live
// or free as the record is); both end records written. The old index is
// kept as NAME.BAK and the new one replaces it whole. Closes the files.
void repairDatabase(ProgramState& state);

}  // namespace kartei
