#include "transfer/header_check.h"

#include <algorithm>

#include "app/layout_file.h"
#include "platform/ground/ascii.h"
#include "records/record_form.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

// A column's name may have been meant for a field's when it is within two
// letters of it (or differs only in the case of its letters).
constexpr std::size_t kNearestDistance = 2;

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

}  // namespace

HeaderCheck::HeaderCheck(ProgramState& state, const ImportRequest& request, bool defining,
                         ValueReader& conversion, Refusals& refusals, const SeparatorHint& hint)
    : state_(state),
      request_(request),
      defining_(defining),
      conversion_(conversion),
      refusals_(refusals),
      hint_(hint) {}

bool HeaderCheck::check(std::span<const std::string> names, std::size_t count) {
  if (count > kMostFileColumns) {
    refusals_.add(1, 0, {},
                  std::to_string(count) + " columns, more than the " +
                      std::to_string(kMostFileColumns) + " an import reads" + hint_.text());
    return false;
  }
  fileColumns_ = count;
  if (!chooseFileColumns(names)) return false;
  const std::vector<std::string> nameFaults = storeNames();
  if (chosen_.size() > mostColumns()) {
    refusals_.add(1, 0, {},
                  std::to_string(chosen_.size()) + " columns, more than the " +
                      std::to_string(mostColumns()) + " fields " +
                      (defining_ ? std::string("a database can have") : "of " + state_.baseName) +
                      hint_.text());
    beginSurvey();
    return false;
  }
  for (std::size_t i = 0; i < chosen_.size(); ++i)
    if (!nameFaults[i].empty())
      refusals_.add(1, chosen_[i].column + 1, nameLabel(i),
                    nameFaults[i] + hint_.textFor(chosen_[i].field));
  refuseRepeatedNames();
  if (defining_) defineFields();
  if (!refusals_.any()) {
    findColumns();
    if (defining_) refuseUnknownLengths();
  }
  if (refusals_.any()) beginSurvey();
  return !refusals_.any();
}

void HeaderCheck::end() {
  if (surveying_) suggestColumns();
}

std::size_t HeaderCheck::mostColumns() const {
  return static_cast<std::size_t>(defining_ ? state_.halfWidth + 1 : state_.fieldCount);
}

// The stored bytes of the names of the chosen columns' fields; why a
// name has none, for each.
std::vector<std::string> HeaderCheck::storeNames() {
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
bool HeaderCheck::chooseFileColumns(std::span<const std::string> names) {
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
      refusals_.addValue(1, column.column, fileNames_[column.column], faults[column.column],
                         conversion_, undecodedBefore);
    }
  return !refusals_.any();
}

// The column (from 0) of a chosen name that an earlier one has, if any.
std::optional<std::size_t> HeaderCheck::earlierColumn(std::size_t i) const {
  auto first = std::find(header_.begin(), header_.end(), header_[i]);
  if (first == header_.begin() + static_cast<std::ptrdiff_t>(i)) return std::nullopt;
  return chosen_[static_cast<std::size_t>(first - header_.begin())].column;
}

void HeaderCheck::refuseRepeatedNames() {
  for (std::size_t i = 0; i < header_.size(); ++i)
    if (const std::optional<std::size_t> first = earlierColumn(i))
      refusals_.add(1, chosen_[i].column + 1, nameLabel(i),
                    "the name of column " + std::to_string(*first + 1) + " again");
}

// How a refusal of the name of the chosen column `i` names the column:
// by its name in the file, and the name --as gave it.
std::string HeaderCheck::nameLabel(std::size_t i) const {
  const std::string& own = fileNames_[chosen_[i].column];
  return chosen_[i].field == own ? own : own + ", --as " + chosen_[i].field;
}

// The layout that the definition dialogue would have been given for the
// file's columns: their names in order; each field as long as asked, or
// for now as long as a field can be (the rows settle it). Names that can
// be no field's are refused in one line.
void HeaderCheck::defineFields() {
  state_.fieldCount = static_cast<int>(header_.size());
  std::vector<std::size_t> badNames;
  for (std::size_t i = 0; i < header_.size(); ++i) {
    const std::string& name = header_[i];
    if (!fieldNameFault(name).empty()) badNames.push_back(i);
    state_.setField(static_cast<int>(i + 1), name,
                    askedLength(request_, name).value_or(kMaxFieldLength));
  }
  if (badNames.empty()) return;
  const std::size_t first = chosen_[badNames[0]].column;
  if (badNames.size() == 1) {
    refusals_.add(1, first + 1, nameLabel(badNames[0]),
                  fieldNameFault(header_[badNames[0]]) + hint_.textFor(header_[badNames[0]]));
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
    otherSeparator = otherSeparator || hint_.heldBy(header_[badNames[k]]);
  }
  refusals_.add(1, 0, {},
                "columns " + list + ": no field names; a field name has " +
                    std::string(kFieldNameRule) + (otherSeparator ? hint_.text() : ""));
}

void HeaderCheck::refuseUnknownLengths() {
  for (const FieldLength& asked : request_.lengths)
    if (state_.fieldNamed(storedOfUtf8(asked.field).bytes) == 0)
      refusals_.add(0, 0, {},
                    "--length " + asked.field + "=" + std::to_string(asked.length) +
                        ": no column of the file names this field");
}

// Refuses a chosen column that names no field, and a header without the
// first field; keeps the column of each field.
void HeaderCheck::findColumns() {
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
std::string HeaderCheck::nameHint(std::string_view name) const {
  if (hint_.heldBy(name)) return hint_.text();
  const int nearest = nearestField(name);
  if (nearest == 0) return {};
  return "; did you mean " + utf8OfStored(state_.fieldName(nearest)) +
         "? (names match letter for letter)";
}

// The field whose name is nearest to `name` (stored bytes), within
// kNearestDistance letters; 0 for none.
int HeaderCheck::nearestField(std::string_view name) const {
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
void HeaderCheck::beginSurvey() {
  if (!defining_) return suggestColumns();
  surveying_ = true;
  numbers_.assign(chosen_.size(), true);
  anyNumber_.assign(chosen_.size(), false);
}

void HeaderCheck::survey(std::span<const std::string> fields, std::size_t count) {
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

// Whether the chosen column `i` keeps its name in the suggestion: a
// name in code page 437, the first of its spelling, that is a field name
// (with --define) or the name of a field.
bool HeaderCheck::keepsItsName(std::size_t i) const {
  if (earlierColumn(i) || storedOfUtf8(chosen_[i].field).bytes != header_[i]) return false;
  if (defining_) return fieldNameFault(header_[i]).empty();
  return state_.fieldNamed(header_[i]) != 0;
}

// Whether the chosen column `i` was found to hold numbers alone, and
// has its own name (one that --as gave stays a text field's, as given).
bool HeaderCheck::holdsNumbers(std::size_t i) const {
  return surveying_ && numbers_[i] && anyNumber_[i] && !chosen_[i].field.ends_with('#') &&
         chosen_[i].field == fileNames_[chosen_[i].column];
}

// The columns and names a command line would take in place of those
// refused: with --define the first columns that a database can have,
// each under a short name where its own can be no field's; otherwise the
// columns that name a field, when the first field is among them.
void HeaderCheck::suggestColumns() {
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
  const bool changed =
      suggested.size() != chosen_.size() ||
      !std::equal(suggested.begin(), suggested.end(), chosen_.begin(),
                  [](const ChosenColumn& a, const ChosenColumn& b) { return a.field == b.field; });
  if (firstField && changed) suggestion_ = choiceArguments(fileNames_, suggested);
}

// The name under which the chosen column `i` fills a field in the
// suggestion: its own; with --define a short one; otherwise the name of
// the field nearest to its own that no other column fills, or none (the
// column left out).
std::optional<std::string> HeaderCheck::suggestedName(std::size_t i,
                                                      std::vector<std::string>& taken) const {
  if (keepsItsName(i)) return chosen_[i].field;
  if (defining_) return shortFieldName(chosen_[i].field + (holdsNumbers(i) ? "#" : ""), taken);
  const int nearest = nearestField(header_[i]);
  if (nearest == 0) return std::nullopt;
  std::string name = utf8OfStored(state_.fieldName(nearest));
  if (std::find(taken.begin(), taken.end(), name) != taken.end()) return std::nullopt;
  taken.push_back(name);
  return name;
}

std::optional<int> askedLength(const ImportRequest& request, std::string_view name) {
  for (const FieldLength& asked : request.lengths)
    if (storedOfUtf8(asked.field).bytes == name) return asked.length;
  return std::nullopt;
}

}  // namespace kartei
