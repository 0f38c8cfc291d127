// FIN: finding records by the contents of one field.
//
// A fast search ("SM") shows the records whose value of the field begins
// with the text; only entries whose kept prefix for the field agrees with the
// text have their record read. A full scan (">SM") shows the records whose
// value holds the text anywhere, trailing blanks included; every record is
// read. Comparisons are exact. Free entries are candidates like live ones:
// their records are all "/". Records are visited in index order.
#pragma once

#include <optional>
#include <string>

#include "app/program_state.h"
#include "console/record_file.h"

namespace kartei {

// The command: field question, text question, search, and again, until the
// field question is answered with an empty line or with an unknown name.
void findCommand(ProgramState& state);

// Shows the field names, asks "FIELD TO SEARCH:" and sets searchField to
// the field named exactly so. An unknown name gets "FIELD UNKNOWN." and,
// like an empty answer, gives the empty text.
std::string chooseSearchField(ProgramState& state);

// Asks "Look for:" (1 to the field's length characters) and sets
// searchText, fullScan and, when searchText is not empty, searchPrefix.
std::string askSearchText(ProgramState& state);

struct SearchCandidate {
  int slot;
  int dataRecord;
};

// The next entry from nextSlot on whose kept prefix for searchField agrees
// with searchPrefix (every entry in a full scan), read through `index`, a
// pass over the index for the whole search; nextSlot moves past it. None
// when the walk reaches slotCount.
std::optional<SearchCandidate> nextCandidate(ProgramState& state, RecordPass& index);

// Tests searchField's value in the data record, read through `data`, a pass
// over the data file for the whole search; a record that matches is loaded
// into fieldValues.
bool matchesSearch(ProgramState& state, RecordPass& data, int dataRecord);

}  // namespace kartei
