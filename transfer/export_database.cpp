#include "transfer/export_database.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "console/record_file.h"
#include "platform/files/host_files.h"
#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"
#include "platform/ground/signals.h"
#include "records/index_files.h"
#include "transfer/csv_writer.h"
#include "transfer/sqlite_database.h"
#include "transfer/text_codes.h"
#include "transfer/value_conversion.h"

namespace kartei {
namespace {

constexpr std::string_view kSlotColumn = "slot";
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::size_t kReadPieceBytes = 64 * 1024;

// The pragmas of a file written whole and then renamed into place: a crash
// on the way leaves only the hidden new file, which is removed, so SQLite
// needs no journal and no flush of its own (the rename's flush makes the
// finished file durable).
constexpr std::string_view kNewFilePragmas =
    "PRAGMA page_size=65536; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
    "PRAGMA locking_mode=EXCLUSIVE";

// SQLite tells column names apart without regard to the case of ASCII
// letters: a column that it would take for an earlier one (or for "slot")
// is named with "_2", "_3", ... after it, taking no name of another column.
std::vector<SqliteColumnName> makeDistinct(std::vector<std::string>& columns) {
  std::vector<std::string> upper;  // of each column, and then of each new name
  for (const std::string& column : columns) upper.push_back(asciiUpper(column));
  auto taken = [&upper](const std::string& name) {
    return std::find(upper.begin(), upper.end(), asciiUpper(name)) != upper.end();
  };
  std::vector<SqliteColumnName> renamed;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto first =
        static_cast<std::size_t>(std::find(upper.begin(), upper.end(), upper[i]) - upper.begin());
    if (first == i) continue;
    std::string name;
    for (int n = 2; name.empty() || taken(name); ++n) name = columns[i] + "_" + std::to_string(n);
    renamed.push_back({columns[i], name, columns[first]});
    columns[i] = name;
    upper.push_back(asciiUpper(name));
  }
  return renamed;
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

// The data records of slots 1 to slotCount, read in the order of the file in
// pieces of 64 KB. An index that SOR has sorted names them in another order,
// in which a pass would read each alone.
std::unique_ptr<char[]> allDataRecords(ProgramState& state) {
  const auto length = static_cast<std::size_t>(state.dataFile->recordLength());
  const std::size_t perPiece = std::max<std::size_t>(1, kReadPieceBytes / length);
  // Not filled before it is read into.
  auto records =
      std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(state.slotCount) * length);
  for (std::size_t first = 0; first < static_cast<std::size_t>(state.slotCount);
       first += perPiece) {
    const std::size_t count = std::min(perPiece, static_cast<std::size_t>(state.slotCount) - first);
    state.dataFile->readRecordsInto(static_cast<int>(first) + 1,
                                    std::span(records.get() + first * length, count * length));
  }
  return records;
}

}  // namespace

std::vector<std::string> exportedFieldNames(const ProgramState& state) {
  std::vector<std::string> names;
  for (int f = 1; f <= state.fieldCount; ++f) names.push_back(utf8OfStored(state.fieldName(f)));
  return names;
}

void forEachExportedRecord(ProgramState& state,
                           const std::function<void(const ExportedRecord&)>& take) {
  RecordPass index(*state.indexFile);
  const auto dataLength = static_cast<std::size_t>(state.dataFile->recordLength());
  const std::unique_ptr<char[]> records = allDataRecords(state);
  const std::string_view data(records.get(),
                              static_cast<std::size_t>(state.slotCount) * dataLength);
  ExportedRecord record;
  record.values.resize(static_cast<std::size_t>(state.fieldCount));
  // The UTF-8 of values that are not plain ASCII, which is their own.
  std::vector<std::string> converted(static_cast<std::size_t>(state.fieldCount));
  for (int slot = 1; slot <= state.slotCount; ++slot) {
    if (breakRequested()) fail(FailureKind::Break);
    const std::string_view entry = index.view(slot);
    if (isFreeEntry(entry)) continue;
    const std::string_view stored =
        data.substr(static_cast<std::size_t>(entryDataRecord(entry) - 1) * dataLength, dataLength);
    record.slot = slot;
    std::size_t position = 0;
    for (int f = 1; f <= state.fieldCount; ++f) {
      const auto length = static_cast<std::size_t>(state.fieldLength(f));
      const std::string_view value = withoutTrailingBlanks(stored.substr(position, length));
      const auto i = static_cast<std::size_t>(f - 1);
      if (isPlainAscii(value)) {
        record.values[i] = value;
      } else {
        converted[i].clear();
        appendUtf8OfStored(converted[i], value);
        record.values[i] = converted[i];
      }
      position += length;
    }
    // An empty first value is no record to the import (and a lone one an
    // empty line); a blank first field, which ADD takes, keeps one blank.
    if (record.values[0].empty()) record.values[0] = " ";
    take(record);
  }
}

void writeCsvExport(ProgramState& state, char separator,
                    const std::function<void(std::string_view)>& write, char decimal) {
  std::string piece;
  piece.reserve(kPieceBytes + kPieceBytes / 4);
  const std::vector<std::string> names = exportedFieldNames(state);
  appendCsvRecord(piece, std::vector<std::string_view>(names.begin(), names.end()), separator);
  // The number fields' values with a decimal comma, where one is asked for.
  std::vector<std::string> numbers(static_cast<std::size_t>(state.fieldCount));
  std::vector<std::string_view> values;
  forEachExportedRecord(state, [&](const ExportedRecord& record) {
    values = record.values;
    for (int f = 1; decimal != '.' && f <= state.fieldCount; ++f) {
      const auto i = static_cast<std::size_t>(f - 1);
      if (state.isNumericField(f)) values[i] = writtenNumber(values[i], decimal, numbers[i]);
    }
    appendCsvRecord(piece, values, separator);
    if (piece.size() < kPieceBytes) return;
    write(piece);
    piece.clear();
  });
  write(piece);
}

std::string csvExport(ProgramState& state, char separator, char decimal) {
  std::string text;
  writeCsvExport(
      state, separator, [&text](std::string_view piece) { text += piece; }, decimal);
  return text;
}

std::vector<SqliteColumnName> sqliteExport(ProgramState& state, const std::filesystem::path& target,
                                           bool replace) {
  const std::string table = asciiUpper(state.baseName.substr(2));
  std::vector<std::string> columns = exportedFieldNames(state);
  columns.insert(columns.begin(), std::string(kSlotColumn));
  const std::vector<SqliteColumnName> renamed = makeDistinct(columns);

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
      for (const std::string_view value : record.values) values.emplace_back(value);
      insert.run(values);
    });
  }
  database.execute("COMMIT");
  database.close();
  file.commit();
  return renamed;
}

}  // namespace kartei
