#include "transfer/import_csv.h"

#include <algorithm>
#include <optional>

#include "app/database.h"
#include "app/define_database.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/record_file.h"
#include "platform/csv_reader.h"
#include "platform/failure.h"
#include "records/index_files.h"
#include "records/record_form.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kProgressStep = 250;

// A row's values in stored bytes, one per field (index 0 unused).
using StoredRow = std::vector<std::string>;

class Refusals {
 public:
  void add(std::size_t row, std::size_t column, std::string columnName, std::string reason) {
    list_.push_back({row, column, std::move(columnName), std::move(reason)});
  }
  bool any() const { return !list_.empty(); }
  std::vector<ImportRefusal> take() { return std::move(list_); }

 private:
  std::vector<ImportRefusal> list_;
};

// The header's names in stored bytes, and the rows after it as they stand
// in the file.
struct CsvRows {
  std::vector<std::string> header;  // stored bytes of each name
  std::vector<CsvRecord> rows;
};

constexpr std::size_t kFirstDataRow = 2;  // the header is row 1

std::string fieldName(const ProgramState& state, int field) {
  return state.fieldNames[static_cast<std::size_t>(field)];
}

std::optional<CsvRows> readRows(std::string_view text, Refusals& refusals) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  CsvTable table = readCsv(text);
  if (!table.error.empty()) {
    const std::string line =
        table.errorLine > 0 ? "line " + std::to_string(table.errorLine) + ": " : "";
    refusals.add(0, 0, {}, line + table.error);
    return std::nullopt;
  }
  if (table.records.empty()) {
    refusals.add(0, 0, {}, "the file has no header row naming the fields");
    return std::nullopt;
  }
  CsvRows rows;
  for (std::size_t c = 0; c < table.records[0].size(); ++c) {
    StoredText name = storedOfUtf8(table.records[0][c]);
    if (!name.fault.empty()) refusals.add(1, c + 1, table.records[0][c], name.fault);
    rows.header.push_back(std::move(name.bytes));
  }
  rows.rows.assign(std::make_move_iterator(table.records.begin() + 1),
                   std::make_move_iterator(table.records.end()));
  return rows;
}

void refuseRepeatedNames(const std::vector<std::string>& header, Refusals& refusals) {
  for (std::size_t c = 0; c < header.size(); ++c) {
    auto first = std::find(header.begin(), header.end(), header[c]);
    if (first != header.begin() + static_cast<std::ptrdiff_t>(c))
      refusals.add(1, c + 1, header[c],
                   "the name of column " + std::to_string(first - header.begin() + 1) + " again");
  }
}

// The field each column names (index by column from 0).
std::vector<int> columnFields(const ProgramState& state, const std::vector<std::string>& header,
                              Refusals& refusals) {
  std::vector<int> fields;
  for (std::size_t c = 0; c < header.size(); ++c) {
    const int field = state.fieldNamed(header[c]);
    if (field == 0)
      refusals.add(1, c + 1, header[c], "no field of " + state.baseName + " has this name");
    fields.push_back(field);
  }
  if (std::find(fields.begin(), fields.end(), 1) == fields.end())
    refusals.add(1, 0, {},
                 "no column names the first field, " + fieldName(state, 1) +
                     ", without which no record can be stored");
  return fields;
}

// The longest stored value of column c, or 0.
std::size_t longestValue(const std::vector<CsvRecord>& rows, std::size_t c) {
  std::size_t longest = 0;
  for (const CsvRecord& row : rows)
    if (c < row.size()) longest = std::max(longest, storedOfUtf8(row[c]).bytes.size());
  return longest;
}

// The layout that the definition dialogue would have been given for the
// file's columns: their names in order, each as long as its longest value.
void defineLayout(ProgramState& state, const CsvRows& rows, Refusals& refusals) {
  const auto maxFields = static_cast<std::size_t>(state.halfWidth + 1);
  if (rows.header.size() > maxFields) {
    refusals.add(1, 0, {},
                 std::to_string(rows.header.size()) + " columns, more than the " +
                     std::to_string(maxFields) + " fields a database can have");
    return;
  }
  const InputRule nameRule = fieldNameRule();
  state.fieldCount = static_cast<int>(rows.header.size());
  for (std::size_t c = 0; c < rows.header.size(); ++c) {
    const std::string& name = rows.header[c];
    if (name.empty() || !ruleAccepts(nameRule, name))
      refusals.add(1, c + 1, name,
                   "not a field name: 1 to 12 characters from the blank to \"z\", no comma or "
                   "double quote, no blank at either end");
    const std::size_t longest = longestValue(rows.rows, c);
    state.fieldNames[c + 1] = name;
    state.fieldLengths[c + 1] =
        static_cast<int>(std::clamp<std::size_t>(longest, 1, kMaxFieldLength));
  }
}

// Why `value` (stored bytes) cannot go into `field`; empty when it can.
std::string valueFault(const ProgramState& state, int field, const std::string& value) {
  const auto length = static_cast<std::size_t>(state.fieldLengths[static_cast<std::size_t>(field)]);
  if (value.size() > length)
    return std::to_string(value.size()) + " characters, more than the field's " +
           std::to_string(length);
  if (field == 1 && value.empty()) return "the first field is empty";
  if (field == 1 && kFirstFieldRefused.find(value[0]) != std::string_view::npos)
    return std::string("the first field begins with \"") + value[0] +
           "\", which would mark the record as deleted or as the end of the index";
  // The rule of a numeric field refuses a value that is no number, as typing does.
  if (state.isNumericField(field) && !ruleAccepts(fieldValueRule(state, field), value))
    return "not a number (digits, \"-\", \".\", \"+\" and blanks)";
  return {};
}

std::optional<StoredRow> checkRow(const ProgramState& state, const std::vector<int>& fields,
                                  const std::vector<std::string>& header, const CsvRecord& row,
                                  std::size_t rowNumber, Refusals& refusals) {
  if (row.size() != fields.size()) {
    refusals.add(rowNumber, 0, {},
                 countText(row.size(), "value") + ", but the header names " +
                     countText(fields.size(), "column"));
    return std::nullopt;
  }
  StoredRow stored(static_cast<std::size_t>(state.fieldCount + 1));
  bool good = true;
  for (int f = 1; f <= state.fieldCount; ++f) {
    auto column = std::find(fields.begin(), fields.end(), f);
    std::size_t c =
        column == fields.end() ? fields.size() : static_cast<std::size_t>(column - fields.begin());
    StoredText value = c < row.size() ? storedOfUtf8(row[c]) : StoredText{};
    std::string fault = value.fault.empty() ? valueFault(state, f, value.bytes) : value.fault;
    if (!fault.empty()) {
      refusals.add(rowNumber, c + 1, c < header.size() ? header[c] : fieldName(state, f), fault);
      good = false;
    }
    stored[static_cast<std::size_t>(f)] = std::move(value.bytes);
  }
  if (!good) return std::nullopt;
  return stored;
}

// Records that can still be added: the free entries and the slots left.
std::size_t roomForRecords(const ProgramState& state) {
  std::size_t room = static_cast<std::size_t>(kMaxSlots - state.slotCount);
  for (int slot = state.firstFreeSlot; slot >= 1 && slot <= state.slotCount; ++slot)
    if (isFreeEntry(readIndexEntry(state, slot))) ++room;
  return room;
}

// Writes the files of the layout made by defineLayout, under the lock, and
// opens the new database.
void defineFromLayout(ProgramState& state) {
  state.lockDatabase();
  // Another run may have defined it since the file was checked.
  if (state.platform.disk.exists(state.baseName + ".HDR"))
    failWithDetail(FailureKind::FileAlreadyExists,
                   state.baseName + ".HDR: another run has defined " + state.baseName);
  writeNewDatabaseFiles(state);
  openDatabase(state);
}

std::vector<int> storeRows(ProgramState& state, const std::vector<StoredRow>& rows,
                           const ImportProgress& progress) {
  std::vector<std::string> records;
  for (const StoredRow& row : rows) {
    std::string record;
    for (int f = 1; f <= state.fieldCount; ++f) {
      auto field = static_cast<std::size_t>(f);
      record += fillToLength(row[field], state.fieldLengths[field]);
    }
    records.push_back(std::move(record));
  }
  std::vector<int> slots = storeNewRecords(state, records);
  if (progress) progress(slots.size(), rows.size());
  return slots;
}

// The rows of the file in stored bytes, every one checked: the header
// against the layout (made from it when `defining`), each row against the
// fields, and their number against the room left. Nothing is written.
std::vector<StoredRow> checkedRows(ProgramState& state, std::string_view csvText, bool defining,
                                   Refusals& refusals, const ImportProgress& progress) {
  std::optional<CsvRows> rows = readRows(csvText, refusals);
  if (!rows) return {};
  refuseRepeatedNames(rows->header, refusals);
  if (defining) defineLayout(state, *rows, refusals);
  if (refusals.any()) return {};
  const std::vector<int> fields = columnFields(state, rows->header, refusals);
  if (refusals.any()) return {};

  std::vector<StoredRow> stored;
  for (std::size_t r = 0; r < rows->rows.size(); ++r) {
    std::optional<StoredRow> row =
        checkRow(state, fields, rows->header, rows->rows[r], r + kFirstDataRow, refusals);
    if (row) stored.push_back(std::move(*row));
    if (progress && (r + 1) % kProgressStep == 0 && r + 1 < rows->rows.size())
      progress(r + 1, rows->rows.size());
  }
  const std::size_t room = defining ? static_cast<std::size_t>(kMaxSlots) : roomForRecords(state);
  if (rows->rows.size() > room)
    refusals.add(0, 0, {},
                 countText(rows->rows.size(), "row") + ", but " + state.baseName +
                     " has room for " + countText(room, "more record") + " (" +
                     std::to_string(kMaxSlots) + " at most)");
  return stored;
}

}  // namespace

std::string ImportRefusal::text() const {
  std::string place;
  if (row > 0) place = "row " + std::to_string(row);
  if (column > 0)
    place += ", column " + std::to_string(column) + " (" + utf8OfStored(columnName) + ")";
  return place.empty() ? reason : place + ": " + reason;
}

ImportOutcome importCsv(ProgramState& state, std::string_view csvText, bool define,
                        const ImportProgress& progress) {
  const std::string layoutFile = state.baseName + ".HDR";
  const bool defining = !state.platform.disk.exists(layoutFile);
  if (defining && !define)
    failWithDetail(FailureKind::FileNotFound,
                   layoutFile + ": " + state.baseName +
                       " is not defined (--define defines it from the file's header)");
  if (!defining) openDatabase(state);

  Refusals refusals;
  const std::vector<StoredRow> stored = checkedRows(state, csvText, defining, refusals, progress);
  if (refusals.any()) return {refusals.take(), {}};
  if (defining) defineFromLayout(state);
  return {{}, storeRows(state, stored, progress)};
}

std::string countText(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string slotsText(const std::vector<int>& slots) {
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) ++j;
    // Two slots in a row are named one by one, three or more as a run.
    if (j >= i + 2) {
      runs.push_back(std::to_string(slots[i]) + " to " + std::to_string(slots[j]));
      i = j + 1;
    } else {
      runs.push_back(std::to_string(slots[i]));
      ++i;
    }
  }
  std::string text = slots.size() == 1 ? "slot " : "slots ";
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (k > 0) text += k + 1 == runs.size() ? " and " : ", ";
    text += runs[k];
  }
  return text;
}

}  // namespace kartei
