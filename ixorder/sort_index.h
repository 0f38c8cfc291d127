// Sorting the index of a database by one field.
//
// The entries of slots 1 to slotCount (counted by scanIndex) come back in a
// new order, each byte for byte unchanged: the live entries ordered by the
// full value of the field in their data records, then the free entries in
// their old order, then the end record. The data file is only read, once,
// in the order of its records (FileSystem::mapForReading), whatever order
// the index names them in.
#pragma once

#include "app/program_state.h"
#include "platform/ground/collation.h"
#include "records/index_files.h"

namespace kartei {

enum class SortOrder { Ascending, Descending };

// Sorts the index of the open database, whose entries the opening scanned
// as `scanned`, on `field`. A numeric
// field (name ending in "#") is ordered by the readNumber value of its text,
// a value too large to read ("Overflow") coming after all the others,
// any other field by `collation` (byte by byte as unsigned codes in byte
// order); the sort is stable in both orders, so entries of equal value
// keep their old order. A line on
// row 24 tells how many entries have been read, every 250 entries and at
// the last. The new index replaces the old one as one step (the old one
// stays if anything fails); the index and data files are closed afterwards,
// and firstFreeSlot is the first free entry of the new index.
void sortIndex(ProgramState& state, ScannedEntries scanned, int field, SortOrder order,
               const Collation& collation);

}  // namespace kartei
