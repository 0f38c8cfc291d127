// Importing the rows of a CSV file (RFC 4180, UTF-8, a header row naming the
// fields) into a database, each row added as ADD adds a record: free
// entries reused first, then the end, stored through storeRecord, so the
// bytes are those that ADD writes.
//
// Each value goes to the field its column names (exactly, as stored); a
// field that no column names is left blank. Every row is checked before
// anything is written, and nothing is written when any check fails:
//   - the header: a column that names no field, two columns of one name,
//     no column for the first field;
//   - each row: as many values as the header has names;
//   - each value: a character that no code page 437 code shows, more
//     characters than its field holds, a numeric field's value that is not
//     a number by the numeric field's input rule or is too large to read;
//     a first field that is empty or begins with "/" or "\";
//   - more rows than the database has room for under its 9,999 slots.
// Rows are counted as in the file, the header being row 1 (lines with
// nothing on them are no rows); columns from 1.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"

namespace kartei {

struct ImportRefusal {
  std::size_t row = 0;     // 0 when the refusal is about the whole file
  std::size_t column = 0;  // 0 when it is about the whole row
  std::string columnName;
  std::string reason;

  // "row 4, column 2 (QTY#): not a number", "row 4: ...", or the reason alone.
  std::string text() const;
};

struct ImportOutcome {
  std::vector<ImportRefusal> refusals;  // nothing was written when there are any
  std::vector<int> slots;               // the slot of each record added, in row order
};

// Called now and then while records are stored: how many of how many.
using ImportProgress = std::function<void(std::size_t stored, std::size_t total)>;

// Adds the rows of `csvText` to the database baseName, which it opens as
// openDatabase does (its lock held from then on). A database that is not
// defined yet is refused ("File not found") unless `define` is set; then
// it is first defined from the file: the header's names in order (a name
// ending in "#" numeric) as the definition dialogue takes them, at most as
// many fields as it takes, each field as long as the longest value of its
// column (1 to 99), its files written by the definition's own routines once
// every row has passed. The records are made durable once, at the end.
ImportOutcome importCsv(ProgramState& state, std::string_view csvText, bool define,
                        const ImportProgress& progress);

// "1 record", "3 records": a count and its noun.
std::string countText(std::size_t count, std::string_view noun);

// "slot 4", "slots 2, 5 and 7 to 9": the slots, runs of three or more joined.
std::string slotsText(const std::vector<int>& slots);

}  // namespace kartei
