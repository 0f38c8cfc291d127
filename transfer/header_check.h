// The check of an import's header row, and what a header that passes
// decides: the columns of the file (at most kMostFileColumns), their names
// in UTF-8, and the column that fills each field. With --define the fields
// are defined from the chosen columns' names, each as long as --length
// asks or for now as long as a field can be (the rows settle it).
//
// Refused are a column that names no field (with the nearest field's name,
// within two letters, where there is one), two columns of one name, no
// column for the first field, more columns than there are fields, a name
// that can be no field's, --columns and --as that the header does not
// answer, and --length for a field that no column names. A header refused
// for its names or its number of columns comes with the --columns and --as
// that would take it (suggestion()); with --define the rows are surveyed
// first, for the columns that hold numbers alone, whose short names end in
// "#".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "transfer/column_choice.h"
#include "transfer/import_csv.h"
#include "transfer/import_refusals.h"
#include "transfer/separator_sniffing.h"
#include "transfer/value_conversion.h"

namespace kartei {

// A file of more columns than this is refused: every column of the header
// is held, to be chosen by its name.
inline constexpr std::size_t kMostFileColumns = 1024;

class HeaderCheck {
 public:
  // `defining`: the database is defined from the header, into `state`.
  HeaderCheck(ProgramState& state, const ImportRequest& request, bool defining,
              ValueReader& conversion, Refusals& refusals, const SeparatorHint& hint);

  // Checks the header (its first fields, `count` of them in all): true when
  // it passed and the rows can be checked.
  bool check(std::span<const std::string> names, std::size_t count);
  // After a header refused with --define: the rows are read for the
  // suggestion alone, each given to survey().
  bool surveying() const { return surveying_; }
  void survey(std::span<const std::string> fields, std::size_t count);
  // The end of the text: the suggestion made of the survey.
  void end();
  std::vector<std::string> takeSuggestion() { return std::move(suggestion_); }

  std::size_t fileColumns() const { return fileColumns_; }
  // The name of a column of the file (from 0), in UTF-8.
  const std::string& fileName(std::size_t column) const { return fileNames_[column]; }
  // The column (from 0) that fills field f (from 1), or fileColumns() for none.
  std::size_t columnOfField(int f) const { return columnOfField_[static_cast<std::size_t>(f)]; }

 private:
  std::size_t mostColumns() const;
  bool chooseFileColumns(std::span<const std::string> names);
  std::vector<std::string> storeNames();
  std::optional<std::size_t> earlierColumn(std::size_t i) const;
  void refuseRepeatedNames();
  std::string nameLabel(std::size_t i) const;
  void defineFields();
  void refuseUnknownLengths();
  void findColumns();
  std::string nameHint(std::string_view name) const;
  int nearestField(std::string_view name) const;
  void beginSurvey();
  bool keepsItsName(std::size_t i) const;
  bool holdsNumbers(std::size_t i) const;
  void suggestColumns();
  std::optional<std::string> suggestedName(std::size_t i, std::vector<std::string>& taken) const;

  ProgramState& state_;
  const ImportRequest& request_;
  bool defining_;
  ValueReader& conversion_;
  Refusals& refusals_;
  const SeparatorHint& hint_;
  std::size_t fileColumns_ = 0;             // the columns of the file
  std::vector<std::string> fileNames_;      // their names, UTF-8
  std::vector<ChosenColumn> chosen_;        // the columns taken
  std::vector<std::string> header_;         // stored bytes of each chosen field's name
  std::vector<std::size_t> columnOfField_;  // by field from 1
  bool surveying_ = false;                  // rows are read for the suggestion alone
  std::vector<bool> numbers_;               // of each chosen column: no value but numbers so far
  std::vector<bool> anyNumber_;             // and a value that is not blank
  std::vector<std::string> suggestion_;
};

// The length that --length asks for the field of this name (stored bytes).
std::optional<int> askedLength(const ImportRequest& request, std::string_view name);

}  // namespace kartei
