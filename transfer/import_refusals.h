// The refusals of an import: the first 100 kept with their places, the rest
// counted. A value whose bytes are no text of the file's encoding is
// refused once for them all: the first such refusal is kept, and at the end
// told how many more values are like it and which encodings would read them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/value_conversion.h"

namespace kartei {

struct ImportRefusal {
  std::size_t row = 0;     // 0 when the refusal is about the whole file
  std::size_t column = 0;  // 0 when it is about the whole row
  std::string columnName;  // as the file has it, in UTF-8
  std::string reason;

  // "row 4, column 2 (QTY#): not a number", "row 4: ...", or the reason alone.
  std::string text() const;
};

class Refusals {
 public:
  // The refusal's place in the list, or none when it is only counted.
  std::optional<std::size_t> add(std::size_t row, std::size_t column, std::string columnName,
                                 std::string reason);
  // Adds the refusal of a value (or a name) in `column` (from 0), which
  // `reader` read with undecodedBefore values not in the encoding before it.
  void addValue(std::size_t row, std::size_t column, std::string columnName, std::string reason,
                const ValueReader& reader, std::size_t undecodedBefore);
  // At the end of the text: the refusal of the first value not in the
  // encoding told which encodings would read it, and how many are like it.
  void amendUndecoded(const ValueReader& reader);

  bool any() const { return count_ > 0; }
  std::size_t count() const { return count_; }
  std::vector<ImportRefusal> take() { return std::move(list_); }

 private:
  std::vector<ImportRefusal> list_;
  std::size_t count_ = 0;
  std::optional<std::size_t> undecodedRefusal_;  // of the first value not in the encoding
};

// "1 record", "3 records": a count and its noun.
std::string countText(std::size_t count, std::string_view noun);

}  // namespace kartei
