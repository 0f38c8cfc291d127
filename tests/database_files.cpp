/*
 * Turns fields and records held in memory into the bytes of a database's files. Values are padded
 * or cut to fixed widths and joined, and the data file and the index draw on the same records, so
 * an entry's number matches the record it was made from.
 */
#include "tests/database_files.h"

#include "tests/fixture.h"

namespace kartei::testing {
namespace {

// resize cuts as well as pads: at length 2, QTY gives "QT" and A gives "A ".
std::string filled(const std::string& text, int length) {
  std::string result = text;
  result.resize(static_cast<std::size_t>(length), ' ');
  return result;
}

}  // namespace

std::string inBlocks(std::string bytes) {
  // Rounds up: 130 bytes become 256, while 0 and 128 stay as they are.
  bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
  return bytes;
}

int TestDatabase::recordLength() const {
  int length = 0;
  for (const auto& field : fields) length += field.second;
  return length;
}

std::string TestDatabase::layoutBytes() const {
  std::string text;
  for (const auto& [name, length] : fields)
    text += name + "\r\n " + std::to_string(length) + " \r\n";
  return textFileBytes(text);
}

std::string TestDatabase::dataBytes() const {
  auto length = static_cast<std::size_t>(recordLength());
  std::string bytes;
  for (const TestRecord& record : records) {
    if (record.deleted) {
      // The filler has the full record length, so later records still start at multiples of length
      // + 1.
      bytes += std::string(length, '/');
    } else {
      for (std::size_t f = 0; f < fields.size(); ++f)
        bytes += filled(record.values[f], fields[f].second);
    }
    bytes += '\r';
  }
  return inBlocks(bytes + "\\" + std::string(length, ' '));
}

std::string TestDatabase::entry(int dataRecord) const {
  const TestRecord& record = records[static_cast<std::size_t>(dataRecord - 1)];
  std::string entry;
  for (const std::string& value : record.values) entry += filled(value, 2);
  std::string number = std::to_string(dataRecord);
  // The subtraction is unsigned, so the number may have at most four digits.
  entry += std::string(4 - number.size(), '0') + number;
  if (record.deleted) entry[0] = '/';
  return entry;
}

std::string TestDatabase::indexBytes(const std::vector<int>& slots) const {
  std::string bytes;
  for (int dataRecord : slots) bytes += entry(dataRecord);
  bytes += "\\" + std::string(static_cast<std::size_t>(entryLength() - 1), ' ');
  return inBlocks(bytes);
}

}  // namespace kartei::testing
