// The check of an import's rows once the header has passed: each row has
// as many values as the header has names; each value is text of the file's
// encoding (ValueReader), a character that code page 437 shows, no more
// characters than its field holds, a number by a numeric field's input
// rule; the first field is not empty and does not begin with "/" or "\".
// A row past the room of the database (its free entries and the slots left
// under 9,999; 9,999 for a database being defined) is refused, and reading
// stops there. Each refusal goes to the Refusals, placed at its row and
// column.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "records/record_form.h"
#include "transfer/header_check.h"
#include "transfer/import_refusals.h"
#include "transfer/value_conversion.h"

namespace kartei {

enum class RowVerdict {
  Passed,   // its values() can be stored
  Refused,  // refused; reading goes on
  NoRoom,   // refused, and the file read no further
};

class RowCheck {
 public:
  // For a database that `defining` defines, or the open one.
  RowCheck(ProgramState& state, bool defining, ValueReader& conversion, Refusals& refusals,
           const HeaderCheck& header);

  // Once the header has passed, and the fields are known.
  void start();
  // Checks the row of the file `row` (the header being row 1): its first
  // fields, `count` of them in all.
  RowVerdict check(std::size_t row, std::span<const std::string> fields, std::size_t count);
  // The stored bytes of the last row checked, by field from 1 at [0].
  const std::vector<std::string>& values() const { return values_; }
  // The longest value of field f (from 1) of the rows checked so far.
  std::size_t longest(int f) const { return longest_[static_cast<std::size_t>(f - 1)]; }

 private:
  std::string valueFault(int f, std::string& value) const;

  ProgramState& state_;
  ValueReader& conversion_;
  Refusals& refusals_;
  const HeaderCheck& header_;
  std::size_t room_ = 0;
  std::vector<InputRule> rules_;      // of each field, from field 1
  std::vector<std::string> values_;   // the row being checked, by field from 1
  std::vector<std::size_t> longest_;  // the longest value of each field, from field 1
};

}  // namespace kartei
