#include "transfer/export_database.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/failure.h"
#include "platform/host_files.h"
#include "platform/sqlite_database.h"
#include "records/index_files.h"
#include "records/record_form.h"
#include "transfer/csv_writer.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

constexpr std::string_view kSlotColumn = "slot";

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
  ExportedRecord record;
  for (int slot = 1; slot <= state.slotCount; ++slot) {
    const std::string entry = readIndexEntry(state, slot);
    if (isFreeEntry(entry)) continue;
    loadRecord(state, entryDataRecord(entry));
    record.slot = slot;
    record.values.clear();
    for (int f = 1; f <= state.fieldCount; ++f)
      record.values.push_back(
          utf8OfStored(withoutTrailingBlanks(state.fieldValues[static_cast<std::size_t>(f)])));
    take(record);
  }
}

std::string csvExport(ProgramState& state) {
  std::string text = csvRecord(exportedFieldNames(state));
  forEachExportedRecord(state,
                        [&](const ExportedRecord& record) { text += csvRecord(record.values); });
  return text;
}

void sqliteExport(ProgramState& state, const std::filesystem::path& target, bool replace) {
  const std::string table = asciiUpper(state.baseName.substr(2));
  std::vector<std::string> columns = exportedFieldNames(state);
  columns.insert(columns.begin(), std::string(kSlotColumn));
  refuseCollidingNames(columns);

  FileReplacement file(target, replace);
  SqliteDatabase database(file.newPath());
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
