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
#include "transfer/column_choice.h"
#include "transfer/csv_reader.h"
#include "transfer/text_codes.h"
#include "transfer/value_conversion.h"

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

// A file of more columns than this is refused: every column of the header
// is held, to be chosen by its name.
constexpr std::size_t kMostFileColumns = 1024;

class Refusals {
 public:
  // The refusal's place in the list, or none when it is only counted.
  std::optional<std::size_t> add(std::size_t row, std::size_t column, std::string columnName,
                                 std::string reason) {
    ++count_;
    if (list_.size() >= kRefusalsKept) return std::nullopt;
    list_.push_back({row, column, std::move(columnName), std::move(reason)});
    return list_.size() - 1;
  }
  // Adds to the reason of the refusal at `place`.
  void amend(std::optional<std::size_t> place, std::string_view more) {
    if (place) list_[*place].reason += more;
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
        progress_(progress),
        conversion_(request.form) {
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
    if (const std::size_t more = conversion_.undecodedCount() - 1; conversion_.undecodedCount() > 0)
      refusals_.amend(undecodedRefusal_,
                      conversion_.encodingHint() +
                          (more > 0 ? "; and " + countText(more, "more value") + " like it" : ""));
    if (defining_ && !refusals_.any()) settleLengths();
    if (surveying_) suggestColumns();
  }

  Refusals& refusals() { return refusals_; }
  HeldRows takeRows() { return std::move(rows_); }
  std::vector<std::string> takeSuggestion() { return std::move(suggestion_); }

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

  // Adds the refusal of a value (or a name) in `column` (from 0); a value
  // that is not text of the file's encoding is refused once for them all.
  void refuseValue(std::size_t row, std::size_t column, std::string reason,
                   std::size_t undecodedBefore) {
    if (conversion_.undecodedCount() > undecodedBefore && undecodedBefore > 0) return;
    const std::optional<std::size_t> place =
        refusals_.add(row, column + 1, fileNames_[column], std::move(reason));
    if (conversion_.undecodedCount() > undecodedBefore) undecodedRefusal_ = place;
  }

  void takeHeader(std::span<const std::string> names, std::size_t count) {
    finished_ = true;  // until the header has passed
    if (count > kMostFileColumns) {
      refusals_.add(1, 0, {},
                    std::to_string(count) + " columns, more than the " +
                        std::to_string(kMostFileColumns) + " an import reads" + separatorHint());
      return;
    }
    fileColumns_ = count;
    if (!chooseFileColumns(names)) return;
    const std::vector<std::string> nameFaults = storeNames();
    if (chosen_.size() > mostColumns()) {
      refusals_.add(1, 0, {},
                    std::to_string(chosen_.size()) + " columns, more than the " +
                        std::to_string(mostColumns()) + " fields " +
                        (defining_ ? std::string("a database can have") : "of " + state_.baseName) +
                        separatorHint());
      return beginSurvey();
    }
    for (std::size_t i = 0; i < chosen_.size(); ++i)
      if (!nameFaults[i].empty())
        refusals_.add(
            1, chosen_[i].column + 1, nameLabel(i),
            nameFaults[i] + (holdsOtherSeparator(chosen_[i].field) ? separatorHint() : ""));
    refuseRepeatedNames();
    if (defining_) defineFields();
    if (refusals_.any()) return beginSurvey();
    findColumns();
    if (defining_) refuseUnknownLengths();
    if (refusals_.any()) return beginSurvey();
    startRows();
  }

  // The stored bytes of the names of the chosen columns' fields; why a
  // name has none, for each.
  std::vector<std::string> storeNames() {
    std::vector<std::string> faults;
    for (const ChosenColumn& column : chosen_) {
      StoredText name = storedOfUtf8(column.field);
      faults.push_back(std::move(name.fault));
      header_.push_back(std::move(name.bytes));
    }
    return faults;
  }

  // The names of the file's columns in UTF-8, and the columns chosen of
  // them: false when they are refused.
  bool chooseFileColumns(std::span<const std::string> names) {
    std::vector<std::string> faults(names.size());
    fileNames_.resize(names.size());
    const std::size_t undecodedBefore = conversion_.undecodedCount();
    for (std::size_t c = 0; c < names.size(); ++c)
      faults[c] = conversion_.textOf(names[c], fileNames_[c]);
    ColumnChoice choice = chooseColumns(fileNames_, request_.columns);
    for (const std::string& fault : choice.faults) refusals_.add(0, 0, {}, fault);
    chosen_ = std::move(choice.chosen);
    // A name that is not text matters where it names the field.
    for (const ChosenColumn& column : chosen_)
      if (!faults[column.column].empty() && column.field == fileNames_[column.column]) {
        fileNames_[column.column] = quotedBytes(names[column.column]);
        refuseValue(1, column.column, faults[column.column], undecodedBefore);
      }
    return !refusals_.any();
  }

  void startRows() {
    for (int f = 1; f <= state_.fieldCount; ++f) rules_.push_back(fieldValueRule(state_, f));
    values_.resize(static_cast<std::size_t>(state_.fieldCount));
    longest_.assign(static_cast<std::size_t>(state_.fieldCount), 0);
    rows_.setFieldCount(static_cast<std::size_t>(state_.fieldCount));
    finished_ = false;
  }

  // The column (from 0) of a chosen name that an earlier one has, if any.
  std::optional<std::size_t> earlierColumn(std::size_t i) const {
    auto first = std::find(header_.begin(), header_.end(), header_[i]);
    if (first == header_.begin() + static_cast<std::ptrdiff_t>(i)) return std::nullopt;
    return chosen_[static_cast<std::size_t>(first - header_.begin())].column;
  }

  void refuseRepeatedNames() {
    for (std::size_t i = 0; i < header_.size(); ++i)
      if (const std::optional<std::size_t> first = earlierColumn(i))
        refusals_.add(1, chosen_[i].column + 1, nameLabel(i),
                      "the name of column " + std::to_string(*first + 1) + " again");
  }

  // How a refusal of the name of the chosen column `i` names the column:
  // by its name in the file, and the name --as gave it.
  std::string nameLabel(std::size_t i) const {
    const std::string& own = fileNames_[chosen_[i].column];
    return chosen_[i].field == own ? own : own + ", --as " + chosen_[i].field;
  }

  // The layout that the definition dialogue would have been given for the
  // file's columns: their names in order; each field as long as asked, or
  // for now as long as a field can be (settleLengths makes it fit). Names
  // that can be no field's are refused in one line.
  void defineFields() {
    state_.fieldCount = static_cast<int>(header_.size());
    std::vector<std::size_t> badNames;
    for (std::size_t i = 0; i < header_.size(); ++i) {
      const std::string& name = header_[i];
      if (!fieldNameFault(name).empty()) badNames.push_back(i);
      state_.setField(static_cast<int>(i + 1), name, askedLength(name).value_or(kMaxFieldLength));
    }
    if (badNames.empty()) return;
    const std::size_t first = chosen_[badNames[0]].column;
    if (badNames.size() == 1) {
      refusals_.add(1, first + 1, nameLabel(badNames[0]),
                    fieldNameFault(header_[badNames[0]]) +
                        (holdsOtherSeparator(header_[badNames[0]]) ? separatorHint() : ""));
      return;
    }
    std::string list;
    bool otherSeparator = false;
    for (std::size_t k = 0; k < badNames.size(); ++k) {
      const std::size_t column = chosen_[badNames[k]].column;
      list += (k == 0                     ? ""
               : k + 1 == badNames.size() ? " and "
                                          : ", ") +
              std::to_string(column + 1) + " (" + nameLabel(badNames[k]) + ")";
      otherSeparator = otherSeparator || holdsOtherSeparator(header_[badNames[k]]);
    }
    refusals_.add(1, 0, {},
                  "columns " + list + ": no field names; a field name has " +
                      std::string(kFieldNameRule) + (otherSeparator ? separatorHint() : ""));
  }

  // Whether the chosen column `i` keeps its name in the suggestion: a
  // name in code page 437, the first of its spelling, that is a field name
  // (with --define) or the name of a field.
  bool keepsItsName(std::size_t i) const {
    if (earlierColumn(i) || storedOfUtf8(chosen_[i].field).bytes != header_[i]) return false;
    if (defining_) return fieldNameFault(header_[i]).empty();
    return state_.fieldNamed(header_[i]) != 0;
  }

  // Whether the chosen column `i` was found to hold numbers alone, and
  // has its own name (one that --as gave stays a text field's, as given).
  bool holdsNumbers(std::size_t i) const {
    return surveying_ && numbers_[i] && anyNumber_[i] && !chosen_[i].field.ends_with('#') &&
           chosen_[i].field == fileNames_[chosen_[i].column];
  }

  // The columns and names a command line would take in place of those
  // refused: with --define the first columns that a database can have,
  // each under a short name where its own can be no field's; otherwise the
  // columns that name a field, when the first field is among them.
  void suggestColumns() {
    const std::size_t most = defining_ ? std::min(chosen_.size(), mostColumns()) : chosen_.size();
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < most; ++i)
      if (keepsItsName(i)) taken.push_back(chosen_[i].field);
    std::vector<ChosenColumn> suggested;
    for (std::size_t i = 0; i < most; ++i)
      if (std::optional<std::string> name = suggestedName(i, taken))
        suggested.push_back({chosen_[i].column, std::move(*name)});
    const std::string firstName = utf8OfStored(state_.fieldName(1));
    const bool firstField =
        defining_ || std::any_of(suggested.begin(), suggested.end(),
                                 [&](const ChosenColumn& c) { return c.field == firstName; });
    const bool changed = suggested.size() != chosen_.size() ||
                         !std::equal(suggested.begin(), suggested.end(), chosen_.begin(),
                                     [](const ChosenColumn& a, const ChosenColumn& b) {
                                       return a.field == b.field;
                                     });
    if (firstField && changed) suggestion_ = choiceArguments(fileNames_, suggested);
  }

  // The name under which the chosen column `i` fills a field in the
  // suggestion: its own; with --define a short one; otherwise the name of
  // the field nearest to its own that no other column fills, or none (the
  // column left out).
  std::optional<std::string> suggestedName(std::size_t i, std::vector<std::string>& taken) const {
    if (keepsItsName(i)) return chosen_[i].field;
    if (defining_) return shortFieldName(chosen_[i].field + (holdsNumbers(i) ? "#" : ""), taken);
    const int nearest = nearestField(header_[i]);
    if (nearest == 0) return std::nullopt;
    std::string name = utf8OfStored(state_.fieldName(nearest));
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) return std::nullopt;
    taken.push_back(name);
    return name;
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

  // Refuses a chosen column that names no field, and a header without the
  // first field; keeps the column of each field (by field from 1, the
  // column of the file from 0; fileColumns_ for a field that no column
  // names).
  void findColumns() {
    columnOfField_.assign(static_cast<std::size_t>(state_.fieldCount + 1), fileColumns_);
    for (std::size_t i = 0; i < chosen_.size(); ++i) {
      const std::size_t column = chosen_[i].column;
      const int field = state_.fieldNamed(header_[i]);
      if (field == 0)
        refusals_.add(
            1, column + 1, fileNames_[column],
            "no field of " + state_.baseName +
                (chosen_[i].field == fileNames_[column] ? " has this name"
                                                        : " has the name " + chosen_[i].field) +
                nameHint(header_[i]));
      else
        columnOfField_[static_cast<std::size_t>(field)] = column;
    }
    if (columnOfField_[1] == fileColumns_)
      refusals_.add(1, 0, {},
                    "no column names the first field, " + utf8OfStored(state_.fieldName(1)) +
                        ", without which no record can be stored");
  }

  // Why a name may have named no field: it is spelt unlike a field's name,
  // or it holds another separator.
  std::string nameHint(std::string_view name) const {
    if (holdsOtherSeparator(name)) return separatorHint();
    const int nearest = nearestField(name);
    if (nearest == 0) return {};
    return "; did you mean " + utf8OfStored(state_.fieldName(nearest)) +
           "? (names match letter for letter)";
  }

  // The field whose name is nearest to `name` (stored bytes), within
  // kNearestDistance letters; 0 for none.
  int nearestField(std::string_view name) const {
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
    return nearest;
  }

  // After a header refused for its names or columns: with --define the
  // rows are read on to find the columns of numbers, which the suggestion
  // names as number fields; otherwise the suggestion is made at once.
  void beginSurvey() {
    if (!defining_) return suggestColumns();
    surveying_ = true;
    finished_ = false;
    numbers_.assign(chosen_.size(), true);
    anyNumber_.assign(chosen_.size(), false);
  }

  void surveyRow(std::span<const std::string> fields, std::size_t count) {
    if (count != fileColumns_) return;
    const InputRule rule = numberValueRule(kMaxFieldLength);
    std::string value;
    for (std::size_t i = 0; i < chosen_.size(); ++i) {
      if (!numbers_[i]) continue;
      numbers_[i] = conversion_.storedOf(fields[chosen_[i].column], value).empty() &&
                    conversion_.numberFault(value, rule).empty();
      anyNumber_[i] = anyNumber_[i] || !withoutTrailingBlanks(value).empty();
    }
  }

  void takeRow(std::span<const std::string> fields, std::size_t count) {
    if (surveying_) return surveyRow(fields, count);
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
    if (count != fileColumns_) {
      refusals_.add(rowNumber, 0, {},
                    countText(count, "value") + ", but the header names " +
                        countText(fileColumns_, "column"));
      return;
    }
    bool good = true;
    for (int f = 1; f <= state_.fieldCount; ++f) {
      const auto field = static_cast<std::size_t>(f);
      const std::size_t c = columnOfField_[field];
      std::string& value = values_[field - 1];
      const std::size_t undecodedBefore = conversion_.undecodedCount();
      std::string fault;
      if (c < fileColumns_)
        fault = conversion_.storedOf(fields[c], value);
      else
        value.clear();  // a field that no column names is left blank
      if (fault.empty()) fault = valueFault(f, value);
      if (!fault.empty()) {
        if (c < fileColumns_) refuseValue(rowNumber, c, std::move(fault), undecodedBefore);
        good = false;
      }
      longest_[field - 1] = std::max(longest_[field - 1], value.size());
    }
    // Once anything is refused, nothing is stored: the rows are only checked.
    if (good && !refusals_.any()) rows_.add(values_);
  }

  // Why `value` (stored bytes) cannot go into field f, empty when it can; a
  // number's decimal sign made a point.
  std::string valueFault(int f, std::string& value) const {
    const auto length = static_cast<std::size_t>(state_.fieldLength(f));
    if (value.size() > length)
      return std::to_string(value.size()) + " characters, more than the field's " +
             std::to_string(length);
    if (f == 1 && value.empty()) return "the first field is empty";
    if (f == 1 && kFirstFieldRefused.find(value[0]) != std::string_view::npos)
      return std::string("the first field begins with \"") + value[0] +
             "\", which would mark the record as deleted or as the end of the index";
    // The rule of a numeric field refuses a value that is no number, as typing does.
    if (state_.isNumericField(f))
      return conversion_.numberFault(value, rules_[static_cast<std::size_t>(f - 1)]);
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
  ValueReader conversion_;
  std::optional<char> otherSeparator_;  // another separator that the first line holds
  std::size_t room_ = 0;
  std::size_t records_ = 0;  // the records of the file so far, the header included
  bool finished_ = false;
  Refusals refusals_;
  std::optional<std::size_t> undecodedRefusal_;  // of the first value not in the encoding
  std::size_t fileColumns_ = 0;                  // the columns of the file
  std::vector<std::string> fileNames_;           // their names, UTF-8
  std::vector<ChosenColumn> chosen_;             // the columns taken
  std::vector<std::string> header_;              // stored bytes of each chosen field's name
  std::vector<std::size_t> columnOfField_;
  std::vector<InputRule> rules_;      // of each field, from field 1
  std::vector<std::string> values_;   // the row being checked, by field from 1
  std::vector<std::size_t> longest_;  // the longest value of each field, from field 1
  HeldRows rows_;
  bool surveying_ = false;       // rows are read for the suggestion alone
  std::vector<bool> numbers_;    // of each chosen column: no value but numbers so far
  std::vector<bool> anyNumber_;  // and a value that is not blank
  std::vector<std::string> suggestion_;
};

// Reads the whole text into `import`, or as far as it wants.
void readText(Import& import, const CsvPieces& pieces, const TextStart& start, char separator) {
  CsvReader reader(separator, kLongestValueBytes, kMostFileColumns + 1,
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
  const bool defining = !isDefined(state);
  if (defining && !request.define)
    failMissingDatabase(state, " (--define defines it from the file's header)");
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
    outcome.suggestion = import.takeSuggestion();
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
