// What a sound database keeps, and the three ways of looking at it: the
// scan when a database is opened, the full check (`kartei --check`) and the
// repair (`kartei --repair`). Nothing here mends a database by itself: a
// command cut short is rolled back by the journal (platform/files/journal.h), and
// what no journal explains is damage that only a repair may mend.
//
// A sound database, with n = slotCount:
//   - slots 1 to n of the .INX hold live or free entries, each ending in
//     four decimal digits; the data record numbers they name are 1 to n,
//     each once; the scan stops at slot n + 1, at a record whose first byte
//     is "\" (the end record, whatever follows the "\"; for n = 0 the
//     one-line index of a new database, "\" CR LF 26) or at zeros (an index
//     that ends, or is followed by zero bytes, after its last entry);
//   - data record d of a live entry is a live record (ending in CR) whose
//     fields begin with the entry's two-character prefixes; that of a free
//     entry is no live record (a deleted one, "/" throughout then CR, or
//     bytes that a repair set aside);
//   - the .DTA does not end inside data records 1 to n, and data record
//     n + 1, where the data end record belongs, holds no live-looking
//     record (one ending in CR that begins with neither "/" nor "\").
// Whatever the .DTA holds past that (records of an earlier layout of the
// same name, extra end records) is outside the database: never read as a
// record, listed by the check where it looks live, and set aside
// (records/set_aside.h) before a command writes over it.
//
// Example of one fault per kind, for C:STOCK:
//   C:STOCK.INX slot 4 names data record 5 twice
//   C:STOCK.INX slot 2 is live but data record 2 is deleted
//   C:STOCK.DTA holds a record at data record 6, where its end record
//     belongs, which no entry of the index names
#pragma once

#include <string>
#include <vector>

#include "app/program_state.h"
#include "records/index_files.h"

namespace kartei {

// The entries of the index from slot 1 to where a scan stops (endsIndex, or
// slot kMaxSlots + 1 at the latest), read at once, and the faults of
// their numbering: digits that are not digits, a number outside 1 to the
// number of entries, a number named twice, a record at the stop that is
// neither an end record nor past the end.
struct IndexScan {
  ScannedEntries entries;           // slots 1 to n
  std::vector<std::string> faults;  // in slot order
  // slotOf[d] is the first slot (from 1) whose entry names data record d,
  // for d from 1 to n; 0 for none.
  std::vector<int> slotOf;
};
// A file larger than the layout's bound (index_files.h, largestDataFile)
// is a fault that comes first.
IndexScan readIndexScan(ProgramState& state);

// The .DTA (or .INX) of the open database when it is larger than its
// layout's bound, named in a line: "C:STOCK.DTA is 2147483648 bytes, more
// than the 259840 of the largest database of its layout (9999 records)";
// "" when it is not. Nothing past the bound is a record of the layout.
std::string dataPastBound(ProgramState& state);
std::string indexPastBound(ProgramState& state);

// Every fault of the open database (files open, layout read), as lines that
// name the file and the place; none for a sound database.
std::vector<std::string> databaseFaults(ProgramState& state);
// The faults of the data records against the entries that readIndexScan
// read into `scan` (every fault but those of the numbering, which it
// names), in the order of the data records, added to scan.faults.
void addDataFaults(ProgramState& state, IndexScan& scan);
// The live-looking records of the .DTA past its data end record (the index
// having `count` entries): outside the database, no faults, but worth a
// notice, one line each.
std::vector<std::string> outsideRecordNotices(ProgramState& state, int count);

// What a repair kept, freed, set aside and backed up.
struct RepairOutcome {
  struct SetAside {
    int number;         // the data record
    std::string bytes;  // as they stand, in quotes, controls as {#n}
    bool cut;           // cut short by the end of the .DTA
  };
  int slots = 0;                   // of the rebuilt index
  int kept = 0;                    // live records, each with its entry
  int freed = 0;                   // deleted records, each with a free entry
  std::vector<SetAside> setAside;  // data records that are no records
  std::string setAsideFile;        // where their bytes went, back to back; "" for none
  std::string backup;              // where the old index went; "" when it held nothing
};

// Rebuilds the index of the open database from every one of its data
// records up to the last that holds anything (not to the first that looks
// like an end): the order of the old index kept for every entry whose
// number is sound, its prefixes made again; data records that no sound
// entry names after them by number. A live record gets a live entry, a
// deleted one a free entry; a data record that is no record keeps its
// place with a free entry, its bytes first saved in NAME.SAV (or the next
// free name of .SV1 to .SV9); so does a last record cut short by the end of
// the file, with the bytes it has. The data end record is written after the
// last record. The old index is kept as NAME.BAK (or the next free name of
// .BK1 to .BK9) and the new one replaces it whole. Neither file is read
// past the layout's bound: of an index larger than that, the backup keeps
// the bytes up to it. A .DTA of which no whole record is live or deleted
// (not records of the layout's length), or a series with no free name, is
// refused before anything is written. Closes the files.
RepairOutcome repairDatabase(ProgramState& state);

}  // namespace kartei
