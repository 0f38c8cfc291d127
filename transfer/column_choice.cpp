/*
 * Settles which columns of a file with a header row are taken and which field each one fills, and
 * makes up field names that fit. chooseColumns resolves the request in two passes, first the list
 * of columns, then the names given to them, and gathers faults as it goes instead of stopping at
 * the first. choiceArguments goes the other way and writes a choice as the options that would ask
 * for it. Columns count from 0 inside the code and from 1 in options and messages. shortFieldName
 * stands apart from these and depends on the caller passing the same list of taken names to each
 * call.
 */
#include "transfer/column_choice.h"

#include <algorithm>
#include <optional>

#include "platform/ground/ascii.h"

namespace kartei {
namespace {

constexpr std::size_t kLongestFieldName = 12;
// The letters of U+00C0 to U+00FF without their accents ("?" for the signs).
constexpr std::string_view kLatinLetters =
    "AAAAAAACEEEEIIIIDNOOOOO?OUUUUYTsaaaaaaaceeeeiiiidnooooo?ouuuuyty";

// False for an empty text, so findColumn never hands std::stoul one without digits.
bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "column 3 (city)".
std::string columnText(const std::vector<std::string>& header, std::size_t column) {
  return "column " + std::to_string(column + 1) + " (" + header[column] + ")";
}

// The column that `reference` names in `header`, or why none is: `option`
// is how the refusal names where it was given ("--columns city").
std::optional<std::size_t> findColumn(const std::vector<std::string>& header,
                                      std::string_view reference, const std::string& option,
                                      std::vector<std::string>& faults) {
  // Digits are a position even if a column has that very name: one headed "2020" can only be given
  // by its number.
  if (allDigits(reference)) {
    // More than six digits count as 0, which is out of range, so std::stoul cannot overflow.
    const std::size_t number = reference.size() > 6 ? 0 : std::stoul(std::string(reference));
    if (number >= 1 && number <= header.size()) return number - 1;
    faults.push_back(option + ": the file has " + std::to_string(header.size()) + " columns");
    return std::nullopt;
  }
  // The match is exact, capitals included. A name that several columns share is refused rather
  // than taken as the first: in id, city, city the fault names columns 2 and 3.
  std::vector<std::size_t> named;
  for (std::size_t c = 0; c < header.size(); ++c)
    if (header[c] == reference) named.push_back(c);
  if (named.size() == 1) return named[0];
  if (named.empty())
    faults.push_back(option + ": no column of the file has this name");
  else
    faults.push_back(option + ": columns " + std::to_string(named[0] + 1) + " and " +
                     std::to_string(named[1] + 1) + " have this name; give its number");
  return std::nullopt;
}

// The columns that --columns lists, each filling the field it names.
std::vector<ChosenColumn> listedColumns(const std::vector<std::string>& header,
                                        const ColumnRequest& request,
                                        std::vector<std::string>& faults) {
  std::vector<ChosenColumn> chosen;
  // Without --columns the whole file is taken in its own order, each column filling the field of
  // its own name.
  if (request.columns.empty()) {
    for (std::size_t c = 0; c < header.size(); ++c) chosen.push_back({c, header[c]});
    return chosen;
  }
  for (const std::string& reference : request.columns) {
    const auto column = findColumn(header, reference, "--columns " + reference, faults);
    if (!column) continue;
    // Compares the columns found, not the texts given, so "city" and "3" for the same column count
    // as given twice.
    const bool again = std::any_of(chosen.begin(), chosen.end(), [&](const ChosenColumn& other) {
      return other.column == *column;
    });
    if (again)
      faults.push_back("--columns: " + columnText(header, *column) + " is given twice");
    else
      chosen.push_back({*column, header[*column]});
  }
  return chosen;
}

// Whether the column's name names it alone, and nothing else, on a command line.
bool namesAlone(const std::vector<std::string>& header, std::size_t column) {
  const std::string& name = header[column];
  // Each test rules out a name that would be read back differently: digits as a position, "," as
  // the end of a list item, "=" as the start of the field name, and a repeated name as ambiguous.
  return !name.empty() && !allDigits(name) && name.find_first_of(",=") == std::string::npos &&
         std::count(header.begin(), header.end(), name) == 1;
}

std::string columnReference(const std::vector<std::string>& header, std::size_t column) {
  return namesAlone(header, column) ? header[column] : std::to_string(column + 1);
}

// Names that differ only in ASCII capitals count as the same.
bool takenAlready(const std::vector<std::string>& taken, const std::string& name) {
  const std::string upper = asciiUpper(name);
  return std::any_of(taken.begin(), taken.end(),
                     [&upper](const std::string& other) { return asciiUpper(other) == upper; });
}

}  // namespace

ColumnChoice chooseColumns(const std::vector<std::string>& header, const ColumnRequest& request) {
  ColumnChoice choice;
  // Comes before --as, which only changes the field of a column already chosen.
  choice.chosen = listedColumns(header, request, choice.faults);
  std::vector<std::size_t> named;  // the columns --as has named
  for (const auto& [reference, field] : request.fields) {
    const std::string option = "--as " + reference + "=" + field;
    // Searches the whole header, not just the chosen columns, so that a column left out of
    // --columns gets a fault of its own below.
    const auto column = findColumn(header, reference, option, choice.faults);
    if (!column) continue;
    const auto chosen = std::find_if(choice.chosen.begin(), choice.chosen.end(),
                                     [&](const ChosenColumn& c) { return c.column == *column; });
    if (chosen == choice.chosen.end()) {
      choice.faults.push_back(option + ": " + columnText(header, *column) +
                              " is not among those of --columns");
    } else if (std::find(named.begin(), named.end(), *column) != named.end()) {
      choice.faults.push_back(option + ": " + columnText(header, *column) +
                              " has a name of --as already");
    } else {
      // The column is noted in `named` because the field alone would not show it: --as may give a
      // column the name it already has.
      chosen->field = field;
      named.push_back(*column);
    }
  }
  // A choice with faults is never handed on in part; callers tell a refusal by `faults`.
  if (!choice.faults.empty()) choice.chosen.clear();
  return choice;
}

std::vector<std::string> choiceArguments(const std::vector<std::string>& header,
                                         const std::vector<ChosenColumn>& chosen) {
  std::vector<std::string> arguments;
  // Stays true only if every column is chosen in file order, and then --columns is left out. For a
  // header id, city, the choice city, id has the right size but fails at i = 0, giving "--columns
  // city,id".
  bool everyColumn = chosen.size() == header.size();
  std::string list;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    everyColumn = everyColumn && chosen[i].column == i;
    list += (i == 0 ? "" : ",") + columnReference(header, chosen[i].column);
  }
  if (!everyColumn) arguments.insert(arguments.end(), {"--columns", list});
  // A field named like its column needs no --as, since listedColumns gives it that name.
  for (const ChosenColumn& column : chosen)
    if (column.field != header[column.column])
      arguments.insert(arguments.end(),
                       {"--as", columnReference(header, column.column) + "=" + column.field});
  return arguments;
}

// Makes a name of at most 12 characters, in capitals, that no entry of `taken` has, and adds it
// there. "Straße Nr" becomes "STRASE_NR".
std::string shortFieldName(std::string_view name, std::vector<std::string>& taken) {
  // Every "#" at the end is taken off and a single one put back last, so that cutting or numbering
  // the name cannot lose the mark of a number field.
  const bool numeric = name.ends_with('#');
  while (name.ends_with('#')) name.remove_suffix(1);
  std::string stem;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (isAsciiLetterOrDigit(c)) {
      stem += c;
    } else if (c == '\xC3' && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) < 0xC0) {
      // A letter of U+00C0 to U+00FF as its letter without accents.
      stem += kLatinLetters[static_cast<unsigned char>(name[++i]) - 0x80];
    } else if (c != '\'' && static_cast<unsigned char>(c) < 0x80 && !stem.ends_with('_')) {
      stem += '_';  // a blank or a sign between words; quotes and letters beyond ASCII go
    }
  }
  // A "?" can only come from the letter table here, as one in the name itself became "_". It goes
  // before the leading "_" are removed, since it may stand in front of one.
  std::erase(stem, '?');
  while (stem.starts_with('_')) stem.erase(0, 1);
  stem = asciiUpper(stem.empty() ? "FIELD" : stem);
  // The "#" counts towards the 12, leaving 11 for the rest.
  const std::size_t room = kLongestFieldName - (numeric ? 1 : 0);
  const std::string end = numeric ? "#" : "";
  // Cut, a name ends in no "_" that stood between two words.
  auto cut = [&stem](std::size_t length) {
    // "CUSTOMER_ID_NUMBER" cut to 12 is "CUSTOMER_ID_", which becomes "CUSTOMER_ID".
    const std::string part = stem.substr(0, length);
    const std::size_t last = part.find_last_not_of('_');
    return last == std::string::npos ? part : part.substr(0, last + 1);
  };
  std::string candidate = cut(room) + end;
  // The stem is cut again for each number, so the digits fit within the limit: with "CUSTOMER_ID"
  // taken, the next is "CUSTOMER_ID2", and the tenth try is "CUSTOMER_I10".
  for (int n = 2; takenAlready(taken, candidate); ++n) {
    const std::string number = std::to_string(n);
    candidate = cut(room - number.size()) + number + end;
  }
  taken.push_back(candidate);
  return candidate;
}

}  // namespace kartei
