// A database's files byte for byte, for tests that start from stored
// records: the .HDR of the fields, the .DTA of the records (data record n is
// records[n - 1]) and the .INX of entries in any slot order.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kartei::testing {

struct TestRecord {
  std::vector<std::string> values;  // as typed, one per field
  bool deleted = false;             // a free entry, its data record filled with "/"
};

struct TestDatabase {
  std::vector<std::pair<std::string, int>> fields;  // name and length
  std::vector<TestRecord> records;

  int recordLength() const;
  int entryLength() const { return 2 * static_cast<int>(fields.size()) + 4; }

  std::string layoutBytes() const;
  // The records, then the data end record, in whole blocks of 128.
  std::string dataBytes() const;
  // The entry of data record n: two characters of every value, the number in
  // four digits; "/" first when deleted.
  std::string entry(int dataRecord) const;
  // The entries of these data records in slot order, the end record, whole blocks.
  std::string indexBytes(const std::vector<int>& slots) const;
};

// The bytes padded with zeros to whole blocks of 128.
std::string inBlocks(std::string bytes);

}  // namespace kartei::testing
