// Exporting a database: every live record in slot order (free entries left
// out), each value as stored less its trailing blanks (a blank first field
// keeps one, since the import takes an empty one for no record), its bytes
// as the UTF-8 characters of their code page 437 glyphs.
//
// CSV: a header of the field names as stored, then one row per record.
// SQLite: one table named after the database (its name in capitals), a
// column "slot" and one column per field named as the field (but see
// sqliteExport), TEXT, or
// NUMERIC for a field whose name ends in "#"; written in one transaction
// by one statement that reads the records as a table of its own (no value
// copied, one record held), with no journal and no flush of SQLite's own,
// since the file is new and takes its place only once it is complete.
// Workbook (xlsx): one sheet named after the database, a bold header row of
// the field names, then one row per record; a value of a field whose name
// ends in "#" that is a plain decimal number (a sign, digits, one point,
// at most 15 significant digits, which a spreadsheet keeps exactly) is a
// number shown with its own decimals, any other value text; an empty value
// is an empty cell. Each column is as wide as its field or its name,
// whichever is longer.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"

namespace kartei {

struct ExportedRecord {
  int slot = 0;
  std::vector<std::string_view> values;  // UTF-8, one per field, valid during the call
};

// The field names of the open database, in UTF-8.
std::vector<std::string> exportedFieldNames(const ProgramState& state);

// Calls `take` for every live record of the open database in slot order:
// the index is read in the pieces of one pass, the data file in pieces of
// about 64 KB, the records of each run of slots in the order of the file,
// however the index orders them; no more of either is held. A Break (a
// signal) ends it between two records as the failure "Break".
void forEachExportedRecord(ProgramState& state,
                           const std::function<void(const ExportedRecord&)>& take);

// Hands the CSV text of the open database, values separated by `separator`,
// to `write` in pieces of about 256 KB; the values of number fields with
// `decimal` for their decimal sign (a point as stored, or a comma).
void writeCsvExport(ProgramState& state, char separator,
                    const std::function<void(std::string_view)>& write, char decimal = '.');
// The same text whole.
std::string csvExport(ProgramState& state, char separator = ',', char decimal = '.');

// A field whose column has another name than the field.
struct SqliteColumnName {
  std::string field;   // the field's name (UTF-8)
  std::string column;  // the column's
  std::string like;    // the earlier column SQLite would take it for
};

// Writes the open database as an SQLite database at `target`, which is
// replaced only when the new one is complete, and only with `replace`
// ("File already exists" otherwise). A field name that SQLite would take
// for an earlier column's (equal but for the case of ASCII letters, or
// "slot") names its column with "_2" (or "_3", ...) after it: the fields
// whose columns are so named.
std::vector<SqliteColumnName> sqliteExport(ProgramState& state, const std::filesystem::path& target,
                                           bool replace);

// Writes the open database as a workbook at `target`, replaced as above.
void workbookExport(ProgramState& state, const std::filesystem::path& target, bool replace);

}  // namespace kartei
