// Dialogue tests of the LIS command over a database whose files the test
// writes byte for byte.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/app/record_database.h"
#include "tests/app/stock_keys.h"
#include "tests/reports/recording_device.h"

namespace kartei::testing {

class ReportTest : public RecordDatabaseTest {
 protected:
  explicit ReportTest(DiskKind kind = DiskKind::InMemory) : RecordDatabaseTest(kind) {}
  // Writes the database: its layout, and one record a slot (slot s naming
  // data record s), each value filled with blanks to its field's length;
  // the slots in `freeSlots` hold free entries and deleted records.
  void writeDatabase(const std::vector<TestField>& fields,
                     const std::vector<std::vector<std::string>>& records,
                     const std::set<int>& freeSlots = {});
  // Writes the format file name.RPT holding `entries`.
  void writeFormat(const std::string& name, const std::vector<int>& entries);
  // Opens the database and runs LIS with `keys`.
  Ending list(const std::string& keys);
  // The character codes of `count` cells from (row, column), as bytes.
  std::string codes(int row, int column, int count) const;
};

// Keys that open C:STOCK, print its saved format SALES to the printer
// under the title SALES LIST, and end the run.
inline const std::string kPrintSales = kOpenStock + "{F6}SALES\nP\nSALES LIST\nA\n\n" + kEndRun;

// The bytes of printed lines: each line and 13 10.
std::string printedLines(const std::vector<std::string>& lines);

}  // namespace kartei::testing
