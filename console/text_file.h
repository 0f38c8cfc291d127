// Text files (.HDR, .RPT, PRT.CTL, CHAIN.EZ): written whole with 13 10 line
// ends, closed with a byte 26 and filled with zeros to a multiple of 128
// bytes; read item by item.
//
// Example: a line NAME and a line holding the integer 12, closed, give
//   4E 41 4D 45 0D 0A 20 31 32 20 0D 0A 1A, then zeros up to byte 128.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/device.h"
#include "platform/files/disk.h"

namespace kartei {

// A text file being written. Nothing reaches the disk until closeTextFile,
// which replaces the old file as one step; a writer destroyed without being
// closed (a failure on the way) leaves the old file as it was.
class TextFileWriter : public Device {
 public:
  // Opening for writing: the file of that name will be replaced.
  TextFileWriter(const Disk& disk, std::string dosName);

  int width() const override { return kUnlimitedWidth; }
  int column() const override { return column_; }
  void putChar(std::uint8_t c) override;
  void lineEnd() override;  // 13 10

  // closeTextFile: writes the byte 26, fills to 128-byte blocks, and puts
  // the file in place (Disk::replaceWhole).
  void close(Durability durability = Durability::Durable);

  // The bytes the file will hold once closed (for tests and callers that
  // need the contents).
  Bytes closedContents() const;

 private:
  const Disk& disk_;
  std::string dosName_;
  Bytes bytes_;
  int column_ = 1;
  bool closed_ = false;
};

// One comma-separated line: texts in double quotes, integers as bare digits
// ("-" when negative), then 13 10. "C:STOCK", 25, 10, 80 gives
// "\"C:STOCK\",25,10,80\r\n".
using CommaItem = std::variant<std::string, int>;
void writeCommaLine(TextFileWriter& file, const std::vector<CommaItem>& items);

// A text file being read item by item. The data ends at the physical end or
// at the first byte 26; zero bytes are dropped wherever they stand.
class TextFileReader {
 public:
  // The most bytes before the byte 26 that a text file may hold: far more
  // than any the system writes (a layout of 42 fields is under 1 KB).
  static constexpr std::size_t kLargestFile = 1 << 20;

  // Opening for reading: "File not found" when there is no such file. The
  // file is read up to its byte 26 only; one with more than kLargestFile
  // bytes before it is "File too large", the failures raised as from `where`.
  TextFileReader(const Disk& disk, std::string_view dosName, Where where = Where::current());
  explicit TextFileReader(Bytes contents);

  // True when the file held no byte at all, not even the byte 26.
  bool heldNoBytes() const { return heldNoBytes_; }
  // True when no byte of data is left.
  bool atEndOfText() const;
  // The next text item ("Input past end" when no data is left, its detail
  // naming the file).
  std::string readText();
  // The characters of the next number item, which ends at a comma, a blank
  // or a line end; for a caller that must see what readNumber would ignore.
  std::string readNumberItem();
  // The next number item, read by readNumber.
  double readNumber();
  // The next number item rounded to a 16-bit integer.
  int readInteger();

 private:
  int peek() const;  // the next data byte, or -1 at the end
  int take();
  std::string readQuotedText();
  std::string readBareText();
  void skipBlanks();
  void finishItem();  // blanks, then one comma or one line end
  void requireData() const;

  Bytes data_;
  std::size_t position_ = 0;
  bool heldNoBytes_;
  std::string name_;  // the file's DOS name, when it was read from the disk
};

}  // namespace kartei
