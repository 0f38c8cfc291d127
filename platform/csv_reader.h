// Reading comma-separated values (RFC 4180) through libcsv. Fields are split
// at commas and records at line ends (CR LF, LF or CR); a field in double
// quotes may hold commas, line ends and doubled quotes. Blanks are part of
// the fields they stand in. A line with nothing on it is no record.
//
//   name,"say ""hi"", then go"\r\n   ->  { "name", "say \"hi\", then go" }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kartei {

using CsvRecord = std::vector<std::string>;

struct CsvTable {
  std::vector<CsvRecord> records;
  // Empty when the whole text was read; otherwise why it could not be, and
  // the line (from 1) where reading stopped, or 0 when it reached the end
  // of the text. `records` is then empty.
  std::string error;
  std::size_t errorLine = 0;
};

// Splits `text` into records. A quote inside a field that does not begin
// with one, anything but a comma or a line end after a closing quote, and a
// quote that is never closed are errors.
CsvTable readCsv(std::string_view text);

}  // namespace kartei
