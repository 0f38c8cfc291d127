// Importing the rows of a CSV file (RFC 4180, a header row naming the
// columns) into a database, each row added as ADD adds a record: free
// entries reused first, then the end, so the bytes are those that ADD
// writes. The values are separated by commas, by the separator asked for,
// or by ";" or a tab when the first line plainly shows one of them (it holds
// no comma, and the one but not the other). A UTF-8 byte order mark before
// the header is passed over. The values are read as the request's ValueForm
// says (value_conversion.h: the file's encoding, UTF-8 by default; lines
// joined; a decimal comma), and the columns taken as its ColumnRequest says
// (column_choice.h: every column by default, each filling the field it
// names).
//
// The file is read piece by piece: what is held is the names of its header
// (at most 1024 columns), no more than one value of 64 KB of each column,
// and a piece of the rows once checked, which wait as stored bytes in a
// file beside the database (transfer/spooled_rows.h) until they are stored. Each value goes
// to the field its column fills (named exactly, as stored); a field that
// no column fills is left blank. Every row is checked before anything is
// written, and nothing is written when any check fails:
//   - the header: a column that names no field, two columns of one name,
//     no column for the first field, more columns than there are fields,
//     --columns and --as that the header does not answer;
//   - each row: as many values as the header has names;
//   - each value: bytes that are no text of the file's encoding (refused
//     once for every such value, naming the encodings that would read
//     them), a line break (unless lines are joined), a character that no
//     code page 437 code shows, more characters than its field holds, a
//     numeric field's value that is not a number by the numeric field's
//     input rule (a comma named where --decimal , would read it); a first
//     field that is empty or begins with "/" or "\";
//   - more rows than the database has room for under its 9,999 slots, found
//     at the first row too many, where reading stops;
//   - text that is no such values (a misplaced double quote, a quote never
//     closed, a value of more than 64 KB), where reading stops too.
// A refusal that another separator or a header in other letters would
// explain says so, naming the option or the nearest field name; a header
// refused for its names or its number of columns comes with the --columns
// and --as that would take it (with --define, the rest of the file is read
// to find its columns of numbers, whose short names end in "#"). Rows are
// counted as in the file, the header being row 1 (lines with nothing on
// them are no rows); columns from 1, as in the file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "transfer/csv_reader.h"
#include "transfer/import_refusals.h"
#include "transfer/separator_sniffing.h"
#include "transfer/transfer_options.h"

namespace kartei {

struct ImportRequest {
  bool define = false;               // a database not defined yet is defined from the file
  std::vector<FieldLength> lengths;  // with `define`: the lengths of these fields
  std::optional<char> separator;     // none: a comma, unless the first line shows another
  ColumnRequest columns;             // the columns taken, and the fields they fill
  ValueForm form;                    // how the values are read
};

struct ImportOutcome {
  std::vector<ImportRefusal> refusals;  // the first of them; nothing was written when there are any
  std::size_t refusalCount = 0;         // all of them
  std::vector<int> slots;               // the slot of each record added, in row order
  char separator = ',';                 // the separator the file was read with
  bool separatorShown = false;          // taken from the first line, not asked for
  // After a refusal of the header that other columns or names would
  // answer (names that can be no field's, more columns than fields): the
  // --columns and --as arguments that would take it in their place.
  std::vector<std::string> suggestion;
};

// Called now and then: how many rows have been read (`total` 0) and, once
// the records are stored, how many of how many.
using ImportProgress = std::function<void(std::size_t done, std::size_t total)>;

// Adds the rows of the CSV text to the database baseName, which it opens as
// openDatabase does (its lock held from then on). A database that is not
// defined yet is refused ("File not found") unless `define` is asked for;
// then it is defined from the file: the header's names in order (a name
// ending in "#" numeric) as the definition dialogue takes them, at most as
// many fields as it takes, each field as long as its name or its longest
// value, whichever is longer (1 to 99), or as long as `lengths` says, its
// files written by the definition's own routines once every row has
// passed. The records are stored by one call of storeNewRecords, as they
// are read back from that file.
ImportOutcome importCsv(ProgramState& state, const CsvPieces& pieces, const ImportRequest& request,
                        const ImportProgress& progress = nullptr);
// The same for a text held whole.
ImportOutcome importCsv(ProgramState& state, std::string_view text, const ImportRequest& request);

// "slot 4", "slots 2, 5 and 7 to 9": the slots, runs of three or more joined.
std::string slotsText(const std::vector<int>& slots);

}  // namespace kartei
