// The data and index files: the worked example, and a walk of stores,
// deletions, modifications and a reordering of the index, with the
// invariants checked on the files themselves after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "app/database.h"
#include "console/numbers.h"
#include "console/record_file.h"
#include "records/index_files.h"
#include "records/index_scan.h"
#include "records/record_form.h"
#include "tests/app/record_database.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

// On the system's disk, whose limit on the size of files fails a write.
class IndexFilesTest : public RecordDatabaseTest {
 protected:
  IndexFilesTest() : RecordDatabaseTest(DiskKind::SystemDirectory) {}
  // Puts the values into fields 1, 2 and so on, each padded to its length in layout_, which must
  // therefore describe the open database.
  void setValues(const std::vector<std::string>& values) {
    for (std::size_t f = 0; f < values.size(); ++f)
      state().fieldValue(static_cast<int>(f) + 1) = fillToLength(values[f], layout_[f].length);
  }

  // Opens the database anew from its files, as the next start does.
  void reopen() {
    restart();
    ASSERT_EQ(run([](ProgramState& s) {
                s.baseName = kBase;
                kartei::openDatabase(s);
              }),
              Ending::Returned);
  }

  // Slots count from 1, and an entry holds two characters a field and four digits: with three
  // fields that is 10 bytes, so slot 3 starts at offset 20.
  std::string indexRecord(int slot) const {
    std::string bytes = indexFileBytes();
    auto length = static_cast<std::size_t>(state().indexEntryLength);
    return bytes.substr(static_cast<std::size_t>(slot - 1) * length, length);
  }
  // The 1 added is for the carriage return that closes a record. With fields of 10, 8 and 6 a
  // record takes 25 bytes, and record 7 starts at offset 150.
  std::string dataFileRecord(int record) const {
    std::string bytes = dataFileBytes();
    auto length = static_cast<std::size_t>(state().recordLength + 1);
    return bytes.substr(static_cast<std::size_t>(record - 1) * length, length);
  }

  // The invariants, read off the files; `prefixesBeforeDeletion` holds, for
  // each data record deleted, the entry it had.
  void checkInvariants(const std::map<int, std::string>& prefixesBeforeDeletion) {
    const ProgramState& s = state();
    std::set<int> numbers;
    for (int slot = 1; slot <= s.slotCount; ++slot) {
      std::string entry = indexRecord(slot);
      // A backslash begins the end record, which may stand only after the last counted slot.
      ASSERT_NE(entry[0], '\\') << "slot " << slot;
      int number = std::stoi(entry.substr(entry.size() - 4));
      numbers.insert(number);
      std::string record = dataFileRecord(number);
      if (entry[0] == '/') {
        EXPECT_GE(slot, s.firstFreeSlot) << "no free entry below firstFreeSlot";
        EXPECT_EQ(record, std::string(static_cast<std::size_t>(s.recordLength), '/') + "\r");
        // Deletion puts a slash over the first character, so the comparison starts at the second.
        // at() throws when the caller has not recorded the deletion.
        EXPECT_EQ(entry.substr(1), prefixesBeforeDeletion.at(number).substr(1))
            << "a free entry keeps its old prefixes";
      } else {
        std::size_t position = 0;
        for (std::size_t f = 0; f < layout_.size(); ++f) {
          std::string value = record.substr(position, static_cast<std::size_t>(layout_[f].length));
          // The two blanks make up for a field one character long: the value x must have the
          // prefix x and a blank.
          EXPECT_EQ(entry.substr(2 * f, 2), (value + "  ").substr(0, 2)) << entry << " " << record;
          position += static_cast<std::size_t>(layout_[f].length);
        }
        EXPECT_EQ(record.back(), '\r');
      }
    }
    // As many different numbers as slots, and the highest equal to slotCount: together these mean
    // that the entries name records 1 to slotCount, each once, in whatever order.
    EXPECT_EQ(static_cast<int>(numbers.size()), s.slotCount) << "each number once";
    if (!numbers.empty()) {
      EXPECT_EQ(*numbers.rbegin(), s.slotCount);
    }
    if (s.slotCount > 0) {
      EXPECT_EQ(indexRecord(s.slotCount + 1), indexEndRecord());
      EXPECT_EQ(dataFileRecord(s.slotCount + 1), dataEndRecord());
    }
    EXPECT_EQ(indexFileBytes().size() % 128, 0u);
    EXPECT_EQ(dataFileBytes().size() % 128, 0u);
  }
};

TEST_F(IndexFilesTest, RecordAddedAtTheEndAndBothEndRecordsAfterIt) {
  TestLayout layout = {{"NAME", 10}, {"CITY", 8}, {"AMOUNT#", 6}};
  std::vector<TestSlot> slots;
  for (int r = 1; r <= 6; ++r) slots.push_back({{"X" + std::to_string(r), "", ""}, r});
  openDatabase(layout, slots);
  ASSERT_EQ(state().slotCount, 6);
  // pickAddSlot comes first, for it settles the data record number that makeIndexEntry appends:
  // SM, BO and 12 from the three fields, then 0007 after six records.
  ASSERT_EQ(run([&](ProgramState& s) {
              ASSERT_TRUE(pickAddSlot(s));
              setValues({"SMITH", "BOSTON", "12.50"});
              EXPECT_EQ(makeIndexEntry(s), "SMBO120007");
              storeRecord(s);
            }),
            Ending::Returned);
  EXPECT_EQ(dataFileRecord(7), "SMITH     BOSTON  12.50 \r");
  EXPECT_EQ(indexRecord(7), "SMBO120007");
  EXPECT_EQ(indexRecord(8), "\\         ");
  EXPECT_EQ(dataFileRecord(8), "\\" + std::string(24, ' '));
}

TEST_F(IndexFilesTest, OneCharacterFieldsAndFourDigitNumbers) {
  openDatabase({{"A", 1}, {"B", 3}}, {});
  state().dataRecordNo = 1234;
  setValues({"x", "yz"});
  EXPECT_EQ(makeIndexEntry(state()), "x yz1234");
  state().dataRecordNo = 7;
  // Skips the two prefixes of two characters each, leaving the number filled with zeros.
  EXPECT_EQ(makeIndexEntry(state()).substr(4), "0007");
}

// The check compares every byte an entry keeps for its record: both
// characters of a field's prefix, the one of a field one character long
// and the blank after it. Its faults come in the order of the data records.
TEST_F(IndexFilesTest, TheCheckComparesEveryByteOfTheKeptPrefixes) {
  layout_ = {{"KEY", 3}, {"X", 1}, {"Q", 1}};
  // Entries "DEp q 0002" and "ABx y 0001", of 10 bytes each.
  const std::vector<TestSlot> slots = {{{"DEF", "p", "q"}, 2}, {{"ABC", "x", "y"}, 1}};
  // Slot 1 holds data record 2 and slot 2 data record 1, so the order by data record is the
  // reverse of the slot order, and the last case expects slot 2 first.
  const std::string slot1 = "C:STOCK.INX slot 1 has prefixes that do not agree with data record 2";
  const std::string slot2 = "C:STOCK.INX slot 2 has prefixes that do not agree with data record 1";
  struct Case {
    const char* what;
    std::vector<std::size_t> changed;  // offsets in the .INX, each byte made "Z"
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {"a sound database", {}, {}},
      {"the first character of a prefix", {0}, {slot1}},
      {"the second character of a prefix", {1}, {slot1}},
      {"the character of a field one character long", {2}, {slot1}},
      {"the blank after it", {3}, {slot1}},
      {"the blank after the last field's character", {5}, {slot1}},
      {"two entries, named by data record", {4, 10 + 1}, {slot2, slot1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so that a byte changed in the case before does not add its
    // fault.
    writeDatabase(layout_, slots);
    std::string index = indexFileBytes();
    for (std::size_t offset : c.changed) index[offset] = 'Z';
    writeFile("STOCK.INX", index);
    restart();
    std::vector<std::string> faults;
    ASSERT_EQ(run([&faults](ProgramState& s) {
                s.baseName = kBase;
                kartei::openDatabase(s, OpenFor::Check);
                faults = databaseFaults(s);
              }),
              Ending::Returned);
    EXPECT_EQ(faults, c.faults);
  }
}

TEST_F(IndexFilesTest, ScanStopsAtTheEndOrTheFirstEntryNotEndingInADigit) {
  openDatabase({{"K", 2}}, {});
  EXPECT_EQ(state().slotCount, 0);
  EXPECT_EQ(state().firstFreeSlot, 0);
  // Entries without an end record, then zeros.
  writeFile("STOCK.INX", filledToBlocks("AA0001/B0002CC0003"));
  // Entries are 6 bytes here: AA0001, /B0002 and CC0003 count as slots 1 to 3, the slash making
  // slot 2 the first free one. The filling after them does not end in a digit, which stops the
  // scan.
  restart();
  ASSERT_EQ(run([](ProgramState& s) {
              s.baseName = kBase;
              kartei::openDatabase(s, OpenFor::Repair);
              scanIndex(s, ScanDepth::Numbering);
            }),
            Ending::Returned);
  EXPECT_EQ(state().slotCount, 3);
  EXPECT_EQ(state().firstFreeSlot, 2);
}

TEST_F(IndexFilesTest, TheScanReadsNoMoreThanTheSlotsFourDigitsCanNumber) {
  layout_ = {{"K", 2}};
  writeDatabase(layout_, {});
  std::string index;
  // The number of slot 10000 wraps to 0000, so all 10001 entries end in digits and only the limit
  // of 9999 slots can stop the scan before the end record.
  for (int slot = 1; slot <= 10001; ++slot) index += "AA" + zeroFilled(slot % 10000, 4);
  writeFile("STOCK.INX", filledToBlocks(index + "\\     "));
  restart();
  ASSERT_EQ(run([](ProgramState& s) {
              s.baseName = kBase;
              s.indexFile.emplace(s.platform.disk, "C:STOCK.INX", 6);
              const IndexScan scan = readIndexScan(s);
              EXPECT_EQ(scan.entries.size(), 9999u);
              ASSERT_FALSE(scan.faults.empty());
              EXPECT_EQ(scan.faults.back(),
                        "C:STOCK.INX slot 10000 is neither an entry nor the end record");
            }),
            Ending::Returned);
}

TEST_F(IndexFilesTest, AWalkOfStoresAndDeletionsKeepsTheInvariants) {
  layout_ = {{"KEY", 3}, {"X", 1}, {"AMOUNT#", 4}};
  openDatabase(layout_, {});
  // The fixed seed repeats the same walk on each run with the same standard library, so a failing
  // step can be reproduced.
  std::mt19937 random(20261222);
  std::map<int, std::string> deletedEntries;
  auto randomText = [&](int length) {
    std::string text;
    int size = std::uniform_int_distribution<int>(0, length)(random);
    for (int i = 0; i < size; ++i)
      text += static_cast<char>(std::uniform_int_distribution<int>('A', 'Z')(random));
    return text;
  };
  for (int step = 0; step < 300; ++step) {
    ProgramState& s = state();
    int action = std::uniform_int_distribution<int>(0, 9)(random);
    // Of the ten actions, 0 to 4 pick a slot to add, three delete, one modifies and one reorders.
    // An empty database goes this way whatever was drawn, since the others choose a slot from 1 to
    // slotCount.
    if (action < 5 || s.slotCount == 0) {
      ASSERT_TRUE(pickAddSlot(s));
      if (action == 0) continue;  // abandoned: the placement alone
      setValues({"K" + randomText(2), randomText(1), randomText(4)});
      // An added record may take over a deleted data record, whose old entry then no longer
      // counts.
      deletedEntries.erase(s.dataRecordNo);
      storeRecord(s);
    } else if (action < 8) {
      int slot = std::uniform_int_distribution<int>(1, s.slotCount)(random);
      std::string entry = readIndexEntry(s, slot);
      // A slot already free may be drawn again; the entry kept is the one from before it became
      // free.
      if (!isFreeEntry(entry)) deletedEntries[entryDataRecord(entry)] = entry;
      deleteEntry(s, slot);
    } else if (action == 8) {
      int slot = std::uniform_int_distribution<int>(1, s.slotCount)(random);
      std::string entry = readIndexEntry(s, slot);
      if (isFreeEntry(entry)) continue;
      // Storing under the slot and data record that the entry already has modifies the record in
      // its place.
      s.slotNo = slot;
      s.dataRecordNo = entryDataRecord(entry);
      setValues({"M" + randomText(2), randomText(1), randomText(4)});
      storeRecord(s);
    } else {
      // The sort program's part: the same entries in another order.
      std::vector<std::string> entries;
      for (int slot = 1; slot <= s.slotCount; ++slot) entries.push_back(readIndexEntry(s, slot));
      std::shuffle(entries.begin(), entries.end(), random);
      DatabaseChange change(s);
      for (int slot = 1; slot <= s.slotCount; ++slot)
        change.writeIndex(slot, entries[static_cast<std::size_t>(slot - 1)]);
      change.commit();
      // The shuffle moves free entries, so firstFreeSlot may not fit the file until a scan reads
      // it again.
      scanIndex(s, ScanDepth::Whole);
    }
    checkInvariants(deletedEntries);
    // A failed ASSERT leaves only checkInvariants, and a failed EXPECT not even that, so the walk
    // is ended here, before later steps bury the first fault.
    if (HasFailure()) FAIL() << "after step " << step << " (action " << action << ")";
  }
  // Guards against a walk that passes because it hardly stored anything.
  EXPECT_GT(state().slotCount, 20);
}

}  // namespace
}  // namespace kartei::testing

namespace kartei::testing {
namespace {

TEST_F(IndexFilesTest, AStoreThatCannotBeWrittenEndsTheProgramAndKeepsTheStoredRecords) {
  TestLayout layout = {{"NAME", 20}, {"QTY#", 5}};
  std::vector<TestSlot> slots;
  for (int r = 1; r <= 8; ++r) slots.push_back({{"ITEM" + std::to_string(r), "1"}, r});
  writeDatabase(layout, slots);
  const std::string index = indexFileBytes();
  const std::string data = dataFileBytes();
  // Records take 26 bytes: eight of them and the end record make 234, filled to two blocks of 128.
  // A ninth record would still fit, but the end record after it would run to 260.
  ASSERT_EQ(data.size(), 256u);
  typeKeys(kOpenStock + "{F1}");
  Ending ending;
  {
    // The data file cannot grow past its two blocks: the end record that
    // ADD places beyond the new record needs a third.
    FileSizeLimit limit(256);
    ending = runProgram();
  }
  EXPECT_EQ(ending, Ending::Failed);
  EXPECT_EQ(lastFailure(), "Disk full");
  EXPECT_EQ(indexFileBytes(), index);
  // These 234 bytes cover the eight records and the old end record, so the new record has not been
  // written over the end either.
  EXPECT_EQ(dataFileBytes().substr(0, 9 * 26), data.substr(0, 9 * 26));
  // The state of the failed run is dropped, so that what follows is read from the files.
  restart();
  ASSERT_EQ(run([](ProgramState& s) {
              s.baseName = kBase;
              kartei::openDatabase(s);
              loadRecord(s, 8);
            }),
            Ending::Returned);
  EXPECT_EQ(state().slotCount, 8) << "the next start finds every record";
  EXPECT_EQ(state().fieldValue(1), padded("ITEM8", 20));
}

}  // namespace
}  // namespace kartei::testing
