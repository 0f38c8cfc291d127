// Which columns of a CSV file an import takes and the field each fills:
// every column by default, each filling the field it names; --columns
// takes those it lists, in that order; --as gives a column the name of the
// field it fills. A column is named by its name as the header has it, or,
// in digits alone, by its number from 1:
//
//   header  id,acquisition_cost,city
//   --columns city,2 --as 2=COST#   ->  { column 3 fills "city", column 2 fills "COST#" }
//
// And the other way round, the --columns and --as that choose given columns
// under given names, with short names for those that can name no field,
// for a refusal to end with a command line that works.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/transfer_options.h"

namespace kartei {

struct ChosenColumn {
  std::size_t column = 0;  // from 0
  std::string field;       // the name of the field it fills (UTF-8)
};

struct ColumnChoice {
  std::vector<ChosenColumn> chosen;  // in the order they fill fields
  // What of the request the header does not answer ("--columns 7: the
  // file has 5 columns"); nothing is chosen when there is any.
  std::vector<std::string> faults;
};

// The columns of `header` (its names in UTF-8) that `request` chooses.
ColumnChoice chooseColumns(const std::vector<std::string>& header, const ColumnRequest& request);

// The arguments that choose `chosen` of `header`: "--columns" and a list
// unless they are every column in order, and "--as COLUMN=FIELD" for each
// whose field is not named as the column. A column is named by its name
// unless that would name another (a name in digits, a name two columns
// have) or hold a "," or "=", by its number then.
std::vector<std::string> choiceArguments(const std::vector<std::string>& header,
                                         const std::vector<ChosenColumn>& chosen);

// A field name made of `name`: its ASCII letters in capitals (the letters
// of U+00C0 to U+00FF without their accents), its digits, a "_" for each
// run of blanks and signs between them, at most 12 characters with its
// closing "#" kept; unlike every name of `taken` but for the case of its
// letters (a number in place of its end where it would not be), and added
// to them:  "acquisition cost#" -> "ACQUISITION#", "Zürich 2" -> "ZURICH_2".
std::string shortFieldName(std::string_view name, std::vector<std::string>& taken);

}  // namespace kartei
