#include "transfer/export_database.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "console/record_file.h"
#include "platform/failure.h"
#include "platform/host_files.h"
#include "platform/signals.h"
#include "platform/sqlite_database.h"
#include "records/index_files.h"
#include "transfer/csv_writer.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

constexpr std::string_view kSlotColumn = "slot";
constexpr std::size_t kPieceBytes = 256 * 1024;

// The pragmas of a file written whole and then renamed into place: a crash
// on the way leaves only the hidden new file, which is removed, so SQLite
// needs no journal and no flush of its own (the rename's flush makes the
// finished file durable).
constexpr std::string_view kNewFilePragmas =
    "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE";

std::string asciiUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper;
}

// SQLite tells column names apart without regard to the case of ASCII letters.
void refuseCollidingNames(const std::vector<std::string>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (std::size_t j = i + 1; j < columns.size(); ++j)
      if (asciiUpper(columns[i]) == asciiUpper(columns[j]))
        failWithDetail(FailureKind::IllegalFunctionCall,
                       "an SQLite table cannot hold the columns \"" + columns[i] + "\" and \"" +
                           columns[j] + "\": SQLite takes them for one name");
}

std::string createTableSql(const ProgramState& state, const std::string& table,
                           const std::vector<std::string>& columns) {
  std::string sql = "CREATE TABLE " + quotedIdentifier(table) + " (" +
                    quotedIdentifier(kSlotColumn) + " INTEGER PRIMARY KEY";
  for (int f = 1; f <= state.fieldCount; ++f) {
    sql += ", " + quotedIdentifier(columns[static_cast<std::size_t>(f)]);
    sql += state.isNumericField(f) ? " NUMERIC" : " TEXT";
  }
  return sql + ")";
}

std::string insertSql(const ProgramState& state, const std::string& table) {
  std::string sql = "INSERT INTO " + quotedIdentifier(table) + " VALUES (?";
  for (int f = 1; f <= state.fieldCount; ++f) sql += ", ?";
  return sql + ")";
}

}  // namespace

std::vector<std::string> exportedFieldNames(const ProgramState& state) {
  std::vector<std::string> names;
  for (int f = 1; f <= state.fieldCount; ++f)
    names.push_back(utf8OfStored(state.fieldNames[static_cast<std::size_t>(f)]));
  return names;
}

void forEachExportedRecord(ProgramState& state,
                           const std::function<void(const ExportedRecord&)>& take) {
  RecordPass index(*state.indexFile);
  RecordPass data(*state.dataFile);
  ExportedRecord record;
  record.values.resize(static_cast<std::size_t>(state.fieldCount));
  for (int slot = 1; slot <= state.slotCount; ++slot) {
    if (breakRequested()) fail(FailureKind::Break);
    const std::string_view entry = index.view(slot);
    if (isFreeEntry(entry)) continue;
    const std::string_view stored = data.view(entryDataRecord(entry));
    record.slot = slot;
    std::size_t position = 0;
    for (int f = 1; f <= state.fieldCount; ++f) {
      const auto length = static_cast<std::size_t>(state.fieldLengths[static_cast<std::size_t>(f)]);
      std::string& value = record.values[static_cast<std::size_t>(f - 1)];
      value.clear();
      appendUtf8OfStored(value, withoutTrailingBlanks(stored.substr(position, length)));
      position += length;
    }
    // An empty first value is no record to the import (and a lone one an
    // empty line); a blank first field, which ADD takes, keeps one blank.
    if (record.values[0].empty()) record.values[0] = " ";
    take(record);
  }
}

void writeCsvExport(ProgramState& state, char separator,
                    const std::function<void(std::string_view)>& write) {
  std::string piece;
  piece.reserve(kPieceBytes + kPieceBytes / 4);
  appendCsvRecord(piece, exportedFieldNames(state), separator);
  forEachExportedRecord(state, [&](const ExportedRecord& record) {
    appendCsvRecord(piece, record.values, separator);
    if (piece.size() < kPieceBytes) return;
    write(piece);
    piece.clear();
  });
  write(piece);
}

std::string csvExport(ProgramState& state, char separator) {
  std::string text;
  writeCsvExport(state, separator, [&text](std::string_view piece) { text += piece; });
  return text;
}

void sqliteExport(ProgramState& state, const std::filesystem::path& target, bool replace) {
  const std::string table = asciiUpper(state.baseName.substr(2));
  std::vector<std::string> columns = exportedFieldNames(state);
  columns.insert(columns.begin(), std::string(kSlotColumn));
  refuseCollidingNames(columns);

  FileReplacement file(target, replace);
  SqliteDatabase database(file.newPath());
  database.execute(std::string(kNewFilePragmas));
  database.execute("BEGIN");
  database.execute(createTableSql(state, table, columns));
  {
    SqliteStatement insert(database, insertSql(state, table));
    std::vector<SqliteValue> values;
    forEachExportedRecord(state, [&](const ExportedRecord& record) {
      values.assign(1, SqliteValue(std::int64_t{record.slot}));
      for (const std::string& value : record.values) values.emplace_back(std::string_view(value));
      insert.run(values);
    });
  }
  database.execute("COMMIT");
  database.close();
  file.commit();
}

}  // namespace kartei
