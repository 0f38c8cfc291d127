#include "transfer/import_csv.h"

#include <algorithm>
#include <span>

#include "app/database.h"
#include "app/define_database.h"
#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/record_file.h"
#include "platform/files/database_files.h"
#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"
#include "records/record_form.h"
#include "transfer/csv_reader.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// No field holds more than 99 characters of at most three bytes each: a
// value far longer than that is refused, and the file read no further.
constexpr std::size_t kLongestValueBytes = 64 * 1024;
constexpr std::size_t kProgressStep = 250;
// The refusals listed; the rest are counted.
constexpr std::size_t kRefusalsKept = 100;
// The first line is looked at for its separator within this many bytes.
constexpr std::size_t kFirstLineBytes = 64 * 1024;
// The separators a first line may show, and that a refusal may suggest.
constexpr std::string_view kKnownSeparators = ",;\t";

class Refusals {
 public:
  void add(std::size_t row, std::size_t column, std::string columnName, std::string reason) {
    ++count_;
    if (list_.size() < kRefusalsKept)
      list_.push_back({row, column, std::move(columnName), std::move(reason)});
  }
  bool any() const { return count_ > 0; }
  std::size_t count() const { return count_; }
  std::vector<ImportRefusal> take() { return std::move(list_); }

 private:
  std::vector<ImportRefusal> list_;
  std::size_t count_ = 0;
};

// The checked rows, every value as stored bytes, back to back in one block
// (ten thousand rows are a few allocations, not one per value).
class HeldRows {
 public:
  void setFieldCount(std::size_t fieldCount) { fieldCount_ = fieldCount; }
  void add(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      bytes_ += value;
      ends_.push_back(bytes_.size());
    }
  }
  std::size_t size() const { return fieldCount_ == 0 ? 0 : ends_.size() / fieldCount_; }
  // The value of field f (from 1) in row r (from 0).
  std::string_view value(std::size_t r, int f) const {
    const std::size_t i = r * fieldCount_ + static_cast<std::size_t>(f - 1);
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }

 private:
  std::size_t fieldCount_ = 0;
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

// The text's beginning: the byte order mark passed over, and the first line
// looked at for its separator.
struct TextStart {
  std::string bytes;      // from the header on, as far as it was read
  std::string firstLine;  // its first line, within kFirstLineBytes
  bool ended = false;     // the text ends within `bytes`
};

// Lines with nothing on them are no rows: the first line that holds
// anything is the header, and shows the separator.
TextStart readTextStart(const CsvPieces& pieces) {
  TextStart start;
  auto headerStart = [&start] {
    return std::min(start.bytes.find_first_not_of("\r\n"), start.bytes.size());
  };
  while (start.bytes.find_first_of("\r\n", headerStart()) == std::string::npos &&
         start.bytes.size() - headerStart() < kFirstLineBytes) {
    const std::string_view piece = pieces();
    if (piece.empty()) {
      start.ended = true;
      break;
    }
    start.bytes += piece;
  }
  if (std::string_view(start.bytes).starts_with(kByteOrderMark))
    start.bytes.erase(0, kByteOrderMark.size());
  const std::size_t header = headerStart();
  start.firstLine = start.bytes.substr(
      header, std::min(start.bytes.find_first_of("\r\n", header) - header, kFirstLineBytes));
  return start;
}

// The separator that the first line plainly shows: outside double quotes no
// comma, and either ";" or a tab, not both.
std::optional<char> shownSeparator(std::string_view firstLine) {
  // What stands in double quotes is a value, whatever it holds.
  bool comma = false;
  bool semicolon = false;
  bool tab = false;
  bool quoted = false;
  for (char c : firstLine) {
    quoted = quoted != (c == '"');
    comma |= !quoted && c == ',';
    semicolon |= !quoted && c == ';';
    tab |= !quoted && c == '\t';
  }
  if (comma || semicolon == tab) return std::nullopt;
  return semicolon ? ';' : '\t';
}

std::string separatorOption(char separator) {
  return separator == '\t' ? "--separator '\\t'" : std::string("--separator '") + separator + "'";
}

// "comma-separated values", "values separated by \";\"".
std::string valuesSeparatedBy(char separator) {
  if (separator == ',') return "comma-separated values";
  return "values separated by " + (separator == '\t' ? "tabs" : separatorName(separator));
}

// The distance of two names in letters put in, left out or changed, case
// of the ASCII letters aside.
std::size_t nameDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (asciiUpper(a[i - 1]) == asciiUpper(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A column's name may have been meant for a field's when it is within two
// letters of it (or differs only in the case of its letters).
constexpr std::size_t kNearestDistance = 2;

class Import {
 public:
  Import(ProgramState& state, const ImportRequest& request, bool defining, char separator,
         std::string_view firstLine, const ImportProgress& progress)
      : state_(state),
        request_(request),
        defining_(defining),
        separator_(separator),
        progress_(progress) {
    for (char other : kKnownSeparators)
      if (other != separator && firstLine.find(other) != std::string_view::npos) {
        otherSeparator_ = other;
        break;
      }
    room_ = defining ? static_cast<std::size_t>(kMaxSlots) : roomForRecords();
  }

  // Takes the next record of the file; once finished(), nothing more.
  void take(std::span<const std::string> fields, std::size_t count) {
    if (finished_) return;
    ++records_;
    if (records_ == 1)
      takeHeader(fields, count);
    else
      takeRow(fields, count);
    if (progress_ && records_ % kProgressStep == 0) progress_(records_ - 1, 0);
  }
  bool finished() const { return finished_; }

  // The text could not be read as values: why, where it stopped.
  void refuseText(const CsvReader& reader) {
    const std::size_t line = reader.errorLine();
    const std::string& error = reader.error();
    const std::string place = line > 0 ? "line " + std::to_string(line) + ": " : "";
    if (reader.fault() == CsvFault::LongField)
      refusals_.add(records_ + 1, 0, {},
                    error + ", longer than any field can hold; the file was read no further");
    else if (reader.fault() == CsvFault::MisplacedQuote)
      refusals_.add(
          0, 0, {},
          place + "not " + valuesSeparatedBy(separator_) + " (" + error + ")" + separatorHint());
    else
      refusals_.add(0, 0, {}, place + error + separatorHint());
    finished_ = true;
  }

  // The end of the text: the lengths of a layout being defined settled.
  void end() {
    if (records_ == 0 && !refusals_.any())
      refusals_.add(0, 0, {}, "the file has no header row naming the fields");
    if (defining_ && !refusals_.any()) settleLengths();
  }

  Refusals& refusals() { return refusals_; }
  HeldRows takeRows() { return std::move(rows_); }

 private:
  // Records that can still be added: the free entries and the slots left.
  std::size_t roomForRecords() const {
    std::size_t room = static_cast<std::size_t>(kMaxSlots - state_.slotCount);
    RecordPass index(*state_.indexFile);
    for (int slot = state_.firstFreeSlot; slot >= 1 && slot <= state_.slotCount; ++slot)
      if (isFreeEntry(index.view(slot))) ++room;
    return room;
  }

  // "; the first line holds \";\": --separator ';' reads values separated
  // by \";\"", or nothing when it holds no other separator.
  std::string separatorHint() const {
    if (!otherSeparator_) return {};
    return "; the first line holds " + separatorName(*otherSeparator_) + ": " +
           separatorOption(*otherSeparator_) + " reads " + valuesSeparatedBy(*otherSeparator_);
  }

  std::size_t mostColumns() const {
    return static_cast<std::size_t>(defining_ ? state_.halfWidth + 1 : state_.fieldCount);
  }

  void takeHeader(std::span<const std::string> names, std::size_t count) {
    finished_ = true;  // until the header has passed
    if (count > mostColumns()) {
      refusals_.add(1, 0, {},
                    std::to_string(count) + " columns, more than the " +
                        std::to_string(mostColumns()) + " fields " +
                        (defining_ ? std::string("a database can have") : "of " + state_.baseName) +
                        separatorHint());
      return;
    }
    for (std::size_t c = 0; c < names.size(); ++c) {
      StoredText name = storedOfUtf8(names[c]);
      if (!name.fault.empty())
        refusals_.add(1, c + 1, names[c],
                      name.fault + (holdsOtherSeparator(names[c]) ? separatorHint() : ""));
      header_.push_back(std::move(name.bytes));
    }
    refuseRepeatedNames();
    if (defining_) defineFields();
    if (refusals_.any()) return;
    findColumns();
    if (defining_) refuseUnknownLengths();
    if (refusals_.any()) return;
    for (int f = 1; f <= state_.fieldCount; ++f) rules_.push_back(fieldValueRule(state_, f));
    values_.resize(static_cast<std::size_t>(state_.fieldCount));
    longest_.assign(static_cast<std::size_t>(state_.fieldCount), 0);
    rows_.setFieldCount(static_cast<std::size_t>(state_.fieldCount));
    finished_ = false;
  }

  void refuseRepeatedNames() {
    for (std::size_t c = 0; c < header_.size(); ++c) {
      auto first = std::find(header_.begin(), header_.end(), header_[c]);
      if (first != header_.begin() + static_cast<std::ptrdiff_t>(c))
        refusals_.add(
            1, c + 1, utf8OfStored(header_[c]),
            "the name of column " + std::to_string(first - header_.begin() + 1) + " again");
    }
  }

  // The layout that the definition dialogue would have been given for the
  // file's columns: their names in order; each field as long as asked, or
  // for now as long as a field can be (settleLengths makes it fit).
  void defineFields() {
    state_.fieldCount = static_cast<int>(header_.size());
    for (std::size_t c = 0; c < header_.size(); ++c) {
      const std::string& name = header_[c];
      const std::string fault = fieldNameFault(name);
      if (!fault.empty())
        refusals_.add(1, c + 1, utf8OfStored(name),
                      fault + (holdsOtherSeparator(name) ? separatorHint() : std::string()));
      state_.setField(static_cast<int>(c + 1), name, askedLength(name).value_or(kMaxFieldLength));
    }
  }

  bool holdsOtherSeparator(std::string_view name) const {
    return otherSeparator_ && name.find(*otherSeparator_) != std::string_view::npos;
  }

  // The length --length asks for the field of this name (stored bytes).
  std::optional<int> askedLength(std::string_view name) const {
    for (const FieldLength& asked : request_.lengths)
      if (storedOfUtf8(asked.field).bytes == name) return asked.length;
    return std::nullopt;
  }

  void refuseUnknownLengths() {
    for (const FieldLength& asked : request_.lengths)
      if (state_.fieldNamed(storedOfUtf8(asked.field).bytes) == 0)
        refusals_.add(0, 0, {},
                      "--length " + asked.field + "=" + std::to_string(asked.length) +
                          ": no column of the file names this field");
  }

  // Refuses a column that names no field, and a header without the first
  // field; keeps the column of each field (by field from 1; header_.size()
  // for a field that no column names).
  void findColumns() {
    columnOfField_.assign(static_cast<std::size_t>(state_.fieldCount + 1), header_.size());
    for (std::size_t c = 0; c < header_.size(); ++c) {
      const int field = state_.fieldNamed(header_[c]);
      if (field == 0)
        refusals_.add(1, c + 1, utf8OfStored(header_[c]),
                      "no field of " + state_.baseName + " has this name" + nameHint(header_[c]));
      else
        columnOfField_[static_cast<std::size_t>(field)] = c;
    }
    if (columnOfField_[1] == header_.size())
      refusals_.add(1, 0, {},
                    "no column names the first field, " + utf8OfStored(state_.fieldName(1)) +
                        ", without which no record can be stored");
  }

  // Why a name may have named no field: it is spelt unlike a field's name,
  // or it holds another separator.
  std::string nameHint(std::string_view name) const {
    if (holdsOtherSeparator(name)) return separatorHint();
    int nearest = 0;
    std::size_t distance = kNearestDistance + 1;
    for (int f = 1; f <= state_.fieldCount; ++f) {
      const std::string& fieldName = state_.fieldName(f);
      if (name.size() > fieldName.size() + kNearestDistance) continue;  // too far apart
      const std::size_t d = nameDistance(name, fieldName);
      if (d < distance) {
        distance = d;
        nearest = f;
      }
    }
    if (nearest == 0) return {};
    return "; did you mean " + utf8OfStored(state_.fieldName(nearest)) +
           "? (names match letter for letter)";
  }

  void takeRow(std::span<const std::string> fields, std::size_t count) {
    const std::size_t rowNumber = records_;  // the header is row 1
    if (records_ - 1 > room_) {
      refusals_.add(rowNumber, 0, {},
                    state_.baseName + " has room for only " + countText(room_, "more record") +
                        " (" + std::to_string(kMaxSlots) +
                        " at most); the file was read no "
                        "further");
      finished_ = true;
      return;
    }
    if (count != header_.size()) {
      refusals_.add(rowNumber, 0, {},
                    countText(count, "value") + ", but the header names " +
                        countText(header_.size(), "column"));
      return;
    }
    bool good = true;
    for (int f = 1; f <= state_.fieldCount; ++f) {
      const auto field = static_cast<std::size_t>(f);
      const std::size_t c = columnOfField_[field];
      std::string& value = values_[field - 1];
      std::string fault;
      if (c < fields.size())
        fault = storeValue(fields[c], value);
      else
        value.clear();  // a field that no column names is left blank
      if (fault.empty()) fault = valueFault(f, value);
      if (!fault.empty()) {
        refusals_.add(rowNumber, c + 1,
                      utf8OfStored(c < header_.size() ? header_[c] : state_.fieldName(f)), fault);
        good = false;
      }
      longest_[field - 1] = std::max(longest_[field - 1], value.size());
    }
    // Once anything is refused, nothing is stored: the rows are only checked.
    if (good && !refusals_.any()) rows_.add(values_);
  }

  // Puts the stored bytes of `utf8` into `stored`; why there are none, or
  // nothing when there are.
  static std::string storeValue(const std::string& utf8, std::string& stored) {
    // Plain ASCII, by far the most of what is imported, is stored as it is.
    if (isPlainAscii(utf8)) {
      stored.assign(utf8);
      return {};
    }
    StoredText text = storedOfUtf8(utf8);
    stored = std::move(text.bytes);
    return std::move(text.fault);
  }

  // Why `value` (stored bytes) cannot go into field f; empty when it can.
  std::string valueFault(int f, const std::string& value) const {
    const auto length = static_cast<std::size_t>(state_.fieldLength(f));
    if (value.size() > length)
      return std::to_string(value.size()) + " characters, more than the field's " +
             std::to_string(length);
    if (f == 1 && value.empty()) return "the first field is empty";
    if (f == 1 && kFirstFieldRefused.find(value[0]) != std::string_view::npos)
      return std::string("the first field begins with \"") + value[0] +
             "\", which would mark the record as deleted or as the end of the index";
    // The rule of a numeric field refuses a value that is no number, as typing does.
    if (state_.isNumericField(f) && !ruleAccepts(rules_[static_cast<std::size_t>(f - 1)], value))
      return "not a number (digits, \"-\", \".\", \"+\" and blanks)";
    return {};
  }

  // Each field not given a length is as long as its name or its longest
  // value, whichever is longer (so that its heading is never cut).
  void settleLengths() {
    for (int f = 1; f <= state_.fieldCount; ++f) {
      const std::string& name = state_.fieldName(f);
      if (askedLength(name)) continue;
      const std::size_t longest = std::max(longest_[static_cast<std::size_t>(f - 1)], name.size());
      state_.setField(f, name,
                      static_cast<int>(std::clamp<std::size_t>(longest, 1, kMaxFieldLength)));
    }
  }

  ProgramState& state_;
  const ImportRequest& request_;
  bool defining_;
  char separator_;
  const ImportProgress& progress_;
  std::optional<char> otherSeparator_;  // another separator that the first line holds
  std::size_t room_ = 0;
  std::size_t records_ = 0;  // the records of the file so far, the header included
  bool finished_ = false;
  Refusals refusals_;
  std::vector<std::string> header_;  // stored bytes of each name
  std::vector<std::size_t> columnOfField_;
  std::vector<InputRule> rules_;      // of each field, from field 1
  std::vector<std::string> values_;   // the row being checked, by field from 1
  std::vector<std::size_t> longest_;  // the longest value of each field, from field 1
  HeldRows rows_;
};

// Reads the whole text into `import`, or as far as it wants.
void readText(Import& import, const CsvPieces& pieces, const TextStart& start, char separator) {
  CsvReader reader(separator, kLongestValueBytes, static_cast<std::size_t>(kMaxFields) + 1,
                   [&import](std::span<const std::string> fields, std::size_t count) {
                     import.take(fields, count);
                   });
  bool readable = reader.read(start.bytes);
  if (!start.ended)
    for (std::string_view piece; readable && !import.finished() && !(piece = pieces()).empty();)
      readable = reader.read(piece);
  if (readable && !import.finished()) readable = reader.finish();
  // A text that the import stopped reading is not faulted past that point.
  if (!readable && !import.finished()) import.refuseText(reader);
}

// Opens the database that the import defines, under the lock, with its
// layout in the state; its .HDR is created empty, to be written in the
// change that stores the records (storeNewRecords), and opened in `layout`:
// until then a .HDR of no bytes defines nothing. Files that hold anything
// are refused.
void beginDefinition(ProgramState& state, std::optional<RandomAccessFile>& layout) {
  state.lockDatabase();
  rollBackCutShortChange(state);
  // Another run may have defined it since the file was checked.
  if (isDefined(state))
    failWithDetail(FailureKind::FileAlreadyExists,
                   state.baseName + ".HDR: another run has defined " + state.baseName);
  refuseFilesInTheWay(state);
  writeNewIndex(state);
  openDatabase(state, OpenFor::Define);
  const Disk& disk = state.platform.disk;
  const std::string layoutName = databaseFileName(state.baseName, DatabaseFile::layout);
  const std::filesystem::path layoutPath = disk.pathForCreate(layoutName);
  layout.emplace(disk, layoutPath, fileSubject(layoutName, layoutPath));
}

// The data records of the rows (without their carriage returns), each value
// filled with blanks to its field's length, for storeNewRecords.
std::vector<std::string> dataRecords(const ProgramState& state, const HeldRows& rows) {
  std::vector<std::string> records(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string& record = records[r];
    record.reserve(static_cast<std::size_t>(state.recordLength));
    for (int f = 1; f <= state.fieldCount; ++f) {
      const std::string_view value = rows.value(r, f);
      record += value;
      record.append(static_cast<std::size_t>(state.fieldLength(f)) - value.size(), ' ');
    }
  }
  return records;
}

}  // namespace

std::string ImportRefusal::text() const {
  std::string place;
  if (row > 0) place = "row " + std::to_string(row);
  if (column > 0) place += ", column " + std::to_string(column) + " (" + columnName + ")";
  return place.empty() ? reason : place + ": " + reason;
}

ImportOutcome importCsv(ProgramState& state, const CsvPieces& pieces, const ImportRequest& request,
                        const ImportProgress& progress) {
  const std::string layoutFile = state.baseName + ".HDR";
  const bool defining = !isDefined(state);
  if (defining && !request.define)
    failWithDetail(FailureKind::FileNotFound,
                   layoutFile + ": " + state.baseName +
                       " is not defined (--define defines it from the file's header)");
  if (!defining) openDatabase(state);

  ImportOutcome outcome;
  const TextStart start = readTextStart(pieces);
  const std::optional<char> shown =
      request.separator ? std::nullopt : shownSeparator(start.firstLine);
  outcome.separator = request.separator.value_or(shown.value_or(','));
  outcome.separatorShown = shown.has_value();

  Import import(state, request, defining, outcome.separator, start.firstLine, progress);
  if (!defining && !request.lengths.empty())
    import.refusals().add(0, 0, {},
                          state.baseName +
                              " is defined already: --length gives the lengths of "
                              "a database that --define defines");
  else
    readText(import, pieces, start, outcome.separator);
  import.end();
  if (import.refusals().any()) {
    outcome.refusalCount = import.refusals().count();
    outcome.refusals = import.refusals().take();
    return outcome;
  }
  std::optional<RandomAccessFile> layout;
  if (defining) beginDefinition(state, layout);
  // The checked rows become the records, and are let go of before they are stored.
  const std::vector<std::string> records = dataRecords(state, import.takeRows());
  // The one place where the checked rows are stored; a database defined by
  // the import is there with them, in the same change, or not at all.
  const Bytes layoutBytes = defining ? layoutFileContents(state) : Bytes();
  outcome.slots = storeNewRecords(
      state, records,
      layout ? std::optional<NewLayout>(NewLayout{&*layout, layoutBytes}) : std::nullopt);
  if (progress) progress(outcome.slots.size(), outcome.slots.size());
  return outcome;
}

ImportOutcome importCsv(ProgramState& state, std::string_view text, const ImportRequest& request) {
  bool given = false;
  return importCsv(
      state,
      [&]() -> std::string_view {
        if (given) return {};
        given = true;
        return text;
      },
      request);
}

std::string separatorName(char separator) {
  return separator == '\t' ? "a tab" : std::string("\"") + separator + "\"";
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
