// The separator of an import's text: the one asked for, or the one that the
// first line plainly shows (outside double quotes no comma, and either ";"
// or a tab, not both), else a comma. The first line is the first that holds
// anything, after a UTF-8 byte order mark, which is passed over; it is
// looked at within its first 64 KB. Where a refusal would be explained by
// another separator that the first line holds, SeparatorHint says so,
// naming the option that reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transfer/csv_reader.h"

namespace kartei {

// The text's beginning: the byte order mark passed over, and the first line
// looked at for its separator.
struct TextStart {
  std::string bytes;      // from the header on, as far as it was read
  std::string firstLine;  // its first line, within its first 64 KB
  bool ended = false;     // the text ends within `bytes`
};

// Reads pieces until the first line is whole (or 64 KB of it are there, or
// the text ends).
TextStart readTextStart(const CsvPieces& pieces);

// The separator that the first line plainly shows, if any.
std::optional<char> shownSeparator(std::string_view firstLine);

// How a separator is named to a user: "\",\"", "\";\"", "a tab".
std::string separatorName(char separator);

// "comma-separated values", "values separated by \";\"".
std::string valuesSeparatedBy(char separator);

// Another separator than the one read with that the first line holds.
class SeparatorHint {
 public:
  SeparatorHint(char separator, std::string_view firstLine);

  // "; the first line holds \";\": --separator ';' reads values separated
  // by \";\"", or nothing when it holds no other separator.
  std::string text() const;
  // Whether `name` holds that other separator.
  bool heldBy(std::string_view name) const;
  // text() where `name` holds the other separator, nothing otherwise.
  std::string textFor(std::string_view name) const { return heldBy(name) ? text() : ""; }

 private:
  std::optional<char> other_;
};

}  // namespace kartei
