// Exporting a database: every live record in slot order (free entries left
// out), each value as stored less its trailing blanks, its bytes as the
// UTF-8 characters of their code page 437 glyphs.
//
// CSV: a header of the field names as stored, then one row per record.
// SQLite: one table named after the database (its name in capitals), a
// column "slot" and one column per field named as the field, TEXT, or
// NUMERIC for a field whose name ends in "#"; written in one transaction.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program_state.h"

namespace kartei {

struct ExportedRecord {
  int slot = 0;
  std::vector<std::string> values;  // UTF-8, one per field
};

// The field names of the open database, in UTF-8.
std::vector<std::string> exportedFieldNames(const ProgramState& state);

// Calls `take` for every live record of the open database in slot order.
void forEachExportedRecord(ProgramState& state,
                           const std::function<void(const ExportedRecord&)>& take);

// The CSV text of the open database.
std::string csvExport(ProgramState& state);

// Writes the open database as an SQLite database at `target`, which is
// replaced only when the new one is complete, and only with `replace`
// ("File already exists" otherwise). Field names that SQLite would take as
// one column name (equal but for the case of ASCII letters, or "slot")
// are refused before anything is written.
void sqliteExport(ProgramState& state, const std::filesystem::path& target, bool replace);

}  // namespace kartei
