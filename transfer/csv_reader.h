// Reading comma-separated values (RFC 4180) through libcsv, piece by piece,
// so that a file of any size is read in a bounded amount of memory. Fields
// are split at the separator (a comma, or another character such as ";" or
// a tab) and records at line ends (CR LF, LF or CR); a field in double
// quotes may hold separators, line ends and doubled quotes. Blanks are part
// of the fields they stand in. A line with nothing on it is no record.
//
//   name,"say ""hi"", then go"\r\n   ->  { "name", "say \"hi\", then go" }
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kartei {

using CsvRecord = std::vector<std::string>;

// The text of a file, piece by piece: each call gives the next bytes (valid
// until the next call), none at the end.
using CsvPieces = std::function<std::string_view()>;

// Why a text could not be read.
enum class CsvFault {
  None,
  MisplacedQuote,  // a quote inside a field that does not begin with one, or
                   // anything but a separator or a line end after a closing quote
  OpenQuote,       // the text ends inside a quoted field
  LongField,       // a field longer than the reader takes (no line is named:
                   // it may be found at the end of the next records)
};

class CsvReader {
 public:
  // Called with each record once it is complete: its first fields (at most
  // `fieldsKept` of them, valid until the call returns) and how many it has.
  using TakeRecord = std::function<void(std::span<const std::string> fields, std::size_t count)>;

  // A field longer than `longestField` bytes is an error, found before the
  // reader holds much more of it than that.
  CsvReader(char separator, std::size_t longestField, std::size_t fieldsKept, TakeRecord take);
  ~CsvReader();
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // Reads the next piece of the text, passing on every record it completes.
  // False when the text is no such values (error() says why); nothing more
  // is read then.
  bool read(std::string_view piece);
  // The end of the text: passes on the last record. False as for read.
  bool finish();

  // Why the text could not be read, and in words ("a misplaced double
  // quote"); None and empty while there is no error.
  CsvFault fault() const { return fault_; }
  const std::string& error() const { return error_; }
  // The line (from 1) where reading stopped, or 0 at the end of the text.
  std::size_t errorLine() const { return errorLine_; }

 private:
  struct Parser;  // libcsv's, and the record being read
  bool readPart(std::string_view part);
  bool fieldsFit();
  void failed(CsvFault fault, std::string error, std::size_t line);

  std::unique_ptr<Parser> parser_;
  std::size_t lines_ = 1;  // the line of the next byte
  CsvFault fault_ = CsvFault::None;
  std::string error_;
  std::size_t errorLine_ = 0;
};

// The records of a whole text, or the reader's error (and no records).
struct CsvTable {
  std::vector<CsvRecord> records;
  std::string error;
  std::size_t errorLine = 0;
};
CsvTable readCsv(std::string_view text, char separator = ',');

}  // namespace kartei
