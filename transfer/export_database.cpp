#include "transfer/export_database.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <span>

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
#include "transfer/xlsx_workbook.h"

namespace kartei {
namespace {

constexpr std::string_view kSlotColumn = "slot";
constexpr std::size_t kPieceBytes = 256 * 1024;
constexpr std::size_t kReadPieceBytes = 64 * 1024;

// The pragmas of a file written whole and then renamed into place: a crash
// on the way leaves only the hidden new file, which is removed, so SQLite
// needs no journal and no flush of its own (the rename's flush makes the
// finished file durable). The rows go in in the order of their keys, each
// page written once it is full: a cache of four pages (128 KB) holds what
// the writing needs, where SQLite's default of 2 MB would only fill. Pages
// of 32 KB take SQLite fewer instructions to fill than pages of 64 KB, and
// an eighth of the writes of its pages of 4 KB.
constexpr std::string_view kNewFilePragmas =
    "PRAGMA page_size=32768; PRAGMA cache_size=-128; PRAGMA journal_mode=OFF; "
    "PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE";

// The name of the SQLite table and of the sheet: the database's, in capitals.
std::string exportedTableName(const ProgramState& state) {
  return asciiUpper(state.baseName.substr(2));
}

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

// The data records of the live slots, a run of slots at a time: as many as
// a piece of about 64 KB holds, read in runs of records that stand together
// in the file. An unsorted index names them in the order of the file, read
// so in whole pieces; an index that SOR has sorted names them in another,
// and they are still read in the order of the file, each run at once.
class SlotRecords {
 public:
  explicit SlotRecords(ProgramState& state)
      : state_(state),
        index_(*state.indexFile),
        length_(static_cast<std::size_t>(state.dataFile->recordLength())),
        perPiece_(std::max<std::size_t>(1, kReadPieceBytes / length_)),
        piece_(std::make_unique_for_overwrite<char[]>(perPiece_ * length_)) {}

  // The next live slot in slot order and its stored record (valid until
  // the next call), or none after the last.
  std::optional<std::pair<int, std::string_view>> next() {
    while (taken_ == slots_.size()) {
      if (nextSlot_ > state_.slotCount) return std::nullopt;
      nextSlot_ = load(nextSlot_);
      taken_ = 0;
    }
    const std::size_t k = taken_++;
    return std::pair(slots_[k], std::string_view(piece_.get() + places_[k] * length_, length_));
  }

 private:
  // Reads the records of the live slots from `first` on, as many as a piece
  // holds; the slot after the last one looked at.
  int load(int first) {
    wanted_.clear();
    slots_.clear();
    int slot = first;
    for (; slot <= state_.slotCount && wanted_.size() < perPiece_; ++slot) {
      const std::string_view entry = index_.view(slot);
      if (isFreeEntry(entry)) continue;
      wanted_.push_back({entryDataRecord(entry), wanted_.size()});
      slots_.push_back(slot);
    }
    // An index that SOR has not sorted names them in the file's order.
    if (!std::is_sorted(wanted_.begin(), wanted_.end())) std::sort(wanted_.begin(), wanted_.end());
    places_.resize(wanted_.size());
    for (std::size_t i = 0; i < wanted_.size();) {
      std::size_t run = 1;
      while (i + run < wanted_.size() &&
             wanted_[i + run].record == wanted_[i].record + static_cast<int>(run))
        ++run;
      state_.dataFile->readRecordsInto(wanted_[i].record,
                                       std::span(piece_.get() + i * length_, run * length_));
      for (std::size_t j = i; j < i + run; ++j) places_[wanted_[j].order] = j;
      i += run;
    }
    return slot;
  }

  struct Wanted {
    int record;
    std::size_t order;  // its place among the slots of the run
    auto operator<=>(const Wanted&) const = default;
  };

  ProgramState& state_;
  RecordPass index_;
  std::size_t length_;
  std::size_t perPiece_;
  std::unique_ptr<char[]> piece_;
  std::vector<Wanted> wanted_;       // in the order of the file once read
  std::vector<int> slots_;           // the live slots of the run, in order
  std::vector<std::size_t> places_;  // where each one's record is in the piece
  std::size_t taken_ = 0;            // the slots of the run given so far
  int nextSlot_ = 1;                 // the slot after the run
};

// The live records in slot order, one at a time, as forEachExportedRecord
// gives them.
class ExportedRecords {
 public:
  explicit ExportedRecords(ProgramState& state)
      : slots_(state),
        lengths_(state.layoutLengths()),
        fieldsLength_(
            static_cast<std::size_t>(std::accumulate(lengths_.begin(), lengths_.end(), 0))),
        converted_(lengths_.size()) {
    record_.values.resize(lengths_.size());
  }

  // The next record (valid until the next call), or none after the last.
  const ExportedRecord* next() {
    const std::optional<std::pair<int, std::string_view>> slot = slots_.next();
    if (!slot) return nullptr;
    if (breakRequested()) fail(FailureKind::Break);
    record_.slot = slot->first;
    // A record of plain ASCII, as most are, is its own UTF-8: told once for
    // all its values rather than value by value.
    const bool plain = isPlainAscii(slot->second.substr(0, fieldsLength_));
    std::size_t position = 0;
    for (std::size_t i = 0; i < lengths_.size(); ++i) {
      const auto length = static_cast<std::size_t>(lengths_[i]);
      const std::string_view stored = withoutTrailingBlanks(slot->second.substr(position, length));
      record_.values[i] = plain ? stored : utf8Of(i, stored);
      position += length;
    }
    // An empty first value is no record to the import (and a lone one an
    // empty line); a blank first field, which ADD takes, keeps one blank.
    if (record_.values[0].empty()) record_.values[0] = " ";
    return &record_;
  }

 private:
  // The UTF-8 of value `i` as stored: its own bytes when they are plain
  // ASCII, else converted, valid until the next record.
  std::string_view utf8Of(std::size_t i, std::string_view stored) {
    if (isPlainAscii(stored)) return stored;
    converted_[i].clear();
    appendUtf8OfStored(converted_[i], stored);
    return converted_[i];
  }

  SlotRecords slots_;
  std::span<const int> lengths_;  // of the fields, in their order
  std::size_t fieldsLength_;      // of all of them: the record less its end
  ExportedRecord record_;
  std::vector<std::string> converted_;
};

// The records as the rows of the SQLite table: the slot, then the values.
class RecordRows : public SqliteRows {
 public:
  explicit RecordRows(ProgramState& state) : records_(state) {}
  bool next() override { return (record_ = records_.next()) != nullptr; }
  std::int64_t key() const override { return record_->slot; }
  std::span<const std::string_view> texts() const override { return record_->values; }

 private:
  ExportedRecords records_;
  const ExportedRecord* record_ = nullptr;
};

// A number field's value as a spreadsheet number: its value and the digits
// after its point.
struct SheetNumber {
  double value = 0;
  int decimals = 0;
};

// The number of `text` when it is a plain decimal number (blanks around it,
// a sign, digits with at most one point among them) whose digits a
// spreadsheet's doubles keep (15 significant ones); nothing otherwise, and
// the value stays text, as stored.
std::optional<SheetNumber> sheetNumber(std::string_view text) {
  constexpr std::size_t kKeptDigits = XlsxWorkbook::kMostDecimals;
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view digits = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  const bool negative = digits[0] == '-';
  if (negative || digits[0] == '+') digits.remove_prefix(1);
  const std::size_t point = digits.find('.');
  const std::string_view whole = digits.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
  auto allDigits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const std::size_t leadingZeros = std::min(whole.find_first_not_of('0'), whole.size());
  if (whole.size() + fraction.size() == 0 || !allDigits(whole) || !allDigits(fraction) ||
      whole.size() - leadingZeros + fraction.size() > kKeptDigits)
    return std::nullopt;
  SheetNumber number;
  std::from_chars(digits.data(), digits.data() + digits.size(), number.value);
  if (negative && number.value != 0) number.value = -number.value;  // "-0" is 0
  number.decimals = static_cast<int>(fraction.size());
  return number;
}

void writeSheetValue(XlsxWorkbook& workbook, int row, int column, std::string_view value,
                     bool numeric) {
  if (value.empty()) return;
  const std::optional<SheetNumber> number = numeric ? sheetNumber(value) : std::nullopt;
  if (number)
    workbook.writeNumber(row, column, number->value, number->decimals);
  else
    workbook.writeText(row, column, value);
}

}  // namespace

std::vector<std::string> exportedFieldNames(const ProgramState& state) {
  std::vector<std::string> names;
  for (int f = 1; f <= state.fieldCount; ++f) names.push_back(utf8OfStored(state.fieldName(f)));
  return names;
}

void forEachExportedRecord(ProgramState& state,
                           const std::function<void(const ExportedRecord&)>& take) {
  ExportedRecords records(state);
  while (const ExportedRecord* record = records.next()) take(*record);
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
  const std::string table = exportedTableName(state);
  std::vector<std::string> columns = exportedFieldNames(state);
  columns.insert(columns.begin(), std::string(kSlotColumn));
  const std::vector<SqliteColumnName> renamed = makeDistinct(columns);

  FileReplacement file(target, replace);
  SqliteDatabase database(file.newPath());
  database.execute(std::string(kNewFilePragmas));
  database.execute("BEGIN");
  database.execute(createTableSql(state, table, columns));
  RecordRows rows(state);
  std::vector<bool> numeric;
  for (int f = 1; f <= state.fieldCount; ++f) numeric.push_back(state.isNumericField(f));
  database.insertRows(table, numeric, rows);
  database.execute("COMMIT");
  database.close();
  file.commit();
  return renamed;
}

void workbookExport(ProgramState& state, const std::filesystem::path& target, bool replace) {
  FileReplacement file(target, replace);
  XlsxWorkbook workbook(file.newPath(), target.string(), exportedTableName(state));
  const std::vector<std::string> names = exportedFieldNames(state);
  for (int f = 1; f <= state.fieldCount; ++f) {
    // A stored name has one byte for each of its characters.
    const auto width = std::max<std::size_t>(static_cast<std::size_t>(state.fieldLength(f)),
                                             state.fieldName(f).size());
    workbook.setColumnWidth(f - 1, static_cast<double>(width));
    workbook.writeHeading(f - 1, names[static_cast<std::size_t>(f - 1)]);
  }
  int row = 0;
  forEachExportedRecord(state, [&](const ExportedRecord& record) {
    ++row;
    for (int f = 1; f <= state.fieldCount; ++f)
      writeSheetValue(workbook, row, f - 1, record.values[static_cast<std::size_t>(f - 1)],
                      state.isNumericField(f));
  });
  workbook.close();
  file.commit();
}

}  // namespace kartei
