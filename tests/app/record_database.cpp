/*
 * Turns a layout and a list of slots into the bytes the program is expected to keep on disk. Small
 * builders make one index entry, data record or end record; indexBytes and dataBytes join them and
 * fill them to whole blocks. The same builders serve to write a test's starting files and to state
 * what a command should have left. They read layout_, which writeDatabase sets, so that has to run
 * first.
 */
#include "tests/app/record_database.h"

#include <map>

#include "app/database.h"

namespace kartei::testing {
namespace {

int fieldLengthSum(const TestLayout& layout) {
  int length = 0;
  for (const TestField& field : layout) length += field.length;
  return length;
}

}  // namespace

std::string padded(const std::string& text, int length) {
  std::string result = text.substr(0, static_cast<std::size_t>(length));
  result.resize(static_cast<std::size_t>(length), ' ');
  return result;
}

void RecordDatabaseTest::writeDatabase(const TestLayout& layout,
                                       const std::vector<TestSlot>& slots) {
  layout_ = layout;
  std::string header;
  for (const TestField& field : layout)
    header += field.name + "\r\n " + std::to_string(field.length) + " \r\n";
  writeFile("STOCK.HDR", textFileBytes(header));
  removeFile("STOCK.DTA");
  if (slots.empty()) {
    writeFile("STOCK.INX", textFileBytes("\\\r\n"));
  } else {
    writeFile("STOCK.INX", indexBytes(slots));
    writeFile("STOCK.DTA", dataBytes(slots));
  }
}

void RecordDatabaseTest::openDatabase(const TestLayout& layout,
                                      const std::vector<TestSlot>& slots) {
  restart();
  writeDatabase(layout, slots);
  ASSERT_EQ(run([](ProgramState& state) {
              state.baseName = kBase;
              kartei::openDatabase(state);
            }),
            Ending::Returned);
}

Ending RecordDatabaseTest::runCommand(void (*command)(ProgramState&), const std::string& keys) {
  typeKeys(keys);
  return run(command);
}

std::string RecordDatabaseTest::indexEntry(const TestSlot& slot) const {
  std::string entry;
  for (std::size_t f = 0; f < layout_.size(); ++f) entry += padded(slot.values[f], 2);
  std::string number = std::to_string(slot.dataRecord);
  // The number is filled with zeros to four digits, 12 giving 0012, so a data record number must
  // not exceed 9999.
  entry += std::string(4 - number.size(), '0') + number;
  if (slot.free) entry[0] = '/';
  return entry;
}

std::string RecordDatabaseTest::indexEndRecord() const {
  // One mark and 2n + 3 blanks make the end record as long as an entry of n fields, 2n + 4 bytes.
  return "\\" + std::string(2 * layout_.size() + 3, ' ');
}

std::string RecordDatabaseTest::dataRecord(const TestSlot& slot) const {
  if (slot.free) return std::string(static_cast<std::size_t>(fieldLengthSum(layout_)), '/') + "\r";
  std::string record;
  for (std::size_t f = 0; f < layout_.size(); ++f)
    record += padded(slot.values[f], layout_[f].length);
  return record + "\r";
}

std::string RecordDatabaseTest::dataEndRecord() const {
  // The mark makes up for the carriage return of a data record, so both are equally long: 26 bytes
  // for fields of 20 and 5.
  return "\\" + std::string(static_cast<std::size_t>(fieldLengthSum(layout_)), ' ');
}

std::string RecordDatabaseTest::indexBytes(const std::vector<TestSlot>& slots) const {
  std::string bytes;
  for (const TestSlot& slot : slots) bytes += indexEntry(slot);
  return filledToBlocks(bytes + indexEndRecord());
}

std::string RecordDatabaseTest::dataBytes(const std::vector<TestSlot>& slots,
                                          int dataEndRecords) const {
  // The map orders the records by number, since the slots of a sorted index name them in another
  // order.
  std::map<int, std::string> records;
  for (const TestSlot& slot : slots) records[slot.dataRecord] = dataRecord(slot);
  std::string bytes;
  for (const auto& [number, record] : records) {
    // With one 26-byte record in place the next must be number 26 / 26 + 1 = 2; a gap in the
    // numbers fails here.
    EXPECT_EQ(number, static_cast<int>(bytes.size() / record.size()) + 1)
        << "the slots name every data record once";
    bytes += record;
  }
  for (int i = 0; i < dataEndRecords; ++i) bytes += dataEndRecord();
  return filledToBlocks(bytes);
}

int RecordDatabaseTest::shownSlot() const {
  std::string header = screenText(1);
  std::size_t at = header.find("RECORD # ");
  return at == std::string::npos ? 0 : std::stoi(header.substr(at + 9));
}

}  // namespace kartei::testing
