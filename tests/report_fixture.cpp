/*
 * Builds a SHOP database and report formats as raw bytes, then runs the list command on them with
 * typed keys. writeDatabase and writeFormat must come before list, which opens A:SHOP from those
 * files. The remaining helpers set a layout without files and collect output bytes for comparison.
 */
#include "tests/report_fixture.h"

#include "app/database.h"
#include "console/record_file.h"
#include "reports/list_command.h"

namespace kartei::testing {
namespace {

// Rounds up to a multiple of 128: 130 bytes become 256, while 128 or 0 stay as they are.
std::string paddedToBlocks(std::string bytes) {
  bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
  return bytes;
}

// Expects at most four digits, as 4 - digits.size() is unsigned and would wrap; 7 gives 0007.
std::string fourDigits(int n) {
  std::string digits = std::to_string(n);
  return std::string(4 - digits.size(), '0') + digits;
}

}  // namespace

void ReportTest::writeDatabase(const std::vector<TestField>& fields,
                               const std::vector<std::vector<std::string>>& records,
                               const std::set<int>& freeSlots) const {
  std::string layout;
  int recordLength = 0;
  for (const TestField& field : fields) {
    layout += field.name + "\r\n " + std::to_string(field.length) + " \r\n";
    recordLength += field.length;
  }
  writeFile("SHOP.HDR", textFileBytes(layout));

  std::string index;
  std::string data;
  int slot = 0;
  for (const std::vector<std::string>& values : records) {
    ++slot;
    std::string record;
    std::string entry;
    for (std::size_t f = 0; f < fields.size(); ++f) {
      std::string value = fillToLength(f < values.size() ? values[f] : "", fields[f].length);
      record += value;
      // The index keeps two characters of each field; the added blanks serve fields shorter than
      // that.
      entry += (value + "  ").substr(0, 2);
    }
    if (freeSlots.count(slot) != 0) {
      // A free slot has slashes through its whole data record but just one at the start of its
      // index entry.
      record = std::string(record.size(), '/');
      entry[0] = '/';
    }
    data += record + "\r";
    index += entry + fourDigits(slot);
  }
  // The end marks are as long as an ordinary entry (2 per field + 4) and an ordinary record with
  // its 13.
  index += "\\" + blanks(2 * static_cast<int>(fields.size()) + 3);
  data += "\\" + blanks(recordLength);
  writeFile("SHOP.INX", paddedToBlocks(index));
  writeFile("SHOP.DTA", paddedToBlocks(data));
}

void ReportTest::writeFormat(const std::string& name, const std::vector<int>& entries) const {
  std::string text;
  for (int entry : entries) text += " " + std::to_string(entry) + " \r\n";
  writeFile(name + ".RPT", textFileBytes(text));
}

Ending ReportTest::list(const std::string& keys) {
  typeKeys(keys);
  return run([](ProgramState& s) {
    s.baseName = "A:SHOP";
    openDatabase(s);
    listCommand(s);
  });
}

std::string ReportTest::codes(int row, int column, int count) const {
  std::string bytes;
  for (int c = column; c < column + count; ++c) bytes += static_cast<char>(cell(row, c).code);
  return bytes;
}

void ReportTest::setLayout(const std::vector<TestField>& fields) {
  ProgramState& s = state();
  s.fieldCount = static_cast<int>(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) {
    // Field 1 goes to index 1; index 0 is left untouched.
    s.fieldNames[f + 1] = fields[f].name;
    s.fieldLengths[f + 1] = fields[f].length;
  }
}

std::string printedLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

void RecordingDevice::putChar(std::uint8_t c) {
  bytes += static_cast<char>(c);
  // Control bytes other than 13 are kept but leave the column alone.
  if (c == 13) {
    column_ = 1;
  } else if (c >= 32) {
    ++column_;
  }
}

}  // namespace kartei::testing
