// ADD, MOD and DEL as the user drives them, with the index and data files
// compared byte for byte after each command.
#include <gtest/gtest.h>

#include "records/record_commands.h"
#include "tests/app/record_database.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {
namespace {

// With fields of 20 and 5 characters a data record takes 26 bytes, 25 of values and a carriage
// return, and an index entry 8: two characters of each field and a four-digit record number. The
// 26 NULs and the runs of 20 underscores or slashes written out below rest on these lengths.
const TestLayout kStock = {{"NAME", 20}, {"QTY#", 5}};

TestSlot live(const std::string& name, const std::string& quantity, int dataRecord) {
  return {{name, quantity}, dataRecord};
}
// The old values matter for the index entry, which keeps their prefixes behind the free mark:
// BAKER with 2 in data record 2 becomes "/A2 0002", while the data record is all slashes.
TestSlot freed(const std::string& name, const std::string& quantity, int dataRecord) {
  return {{name, quantity}, dataRecord, true};
}

const std::vector<TestSlot> kThreeSlots = {live("ADAMS", "3", 1), live("SMITH", "12", 2),
                                           live("TAYLOR", "7", 3)};

// The header of a form on row 1 of an 80-column screen, from its column on.
std::string formHeader(int column, const std::string& text) {
  return std::string(static_cast<std::size_t>(column - 1), ' ') + text;
}

class RecordsTest : public RecordDatabaseTest {
 protected:
  void expectFiles(const std::vector<TestSlot>& slots, int dataEndRecords = 1) {
    EXPECT_EQ(indexFileBytes(), indexBytes(slots));
    EXPECT_EQ(dataFileBytes(), dataBytes(slots, dataEndRecords));
  }
};

TEST_F(RecordsTest, FirstRecordOfAnEmptyDatabaseGoesToSlotOneThroughTheMenu) {
  writeDatabase(kStock, {});
  typeKeys(kOpenStock + "{F1}");
  ASSERT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), formHeader(22, "ADDING AT # 1"));
  EXPECT_EQ(screenText(3), "NAME         " + std::string(20, '_'));
  EXPECT_EQ(cursor(), std::make_pair(3, 14));
  // Placed at the end: the data end record is written one past the new record at once.
  EXPECT_EQ(fileBytes("STOCK.INX"), textFileBytes("\\\r\n"));
  // Record 1 is not written until the form is accepted, so its 26 bytes are a gap of NULs, and the
  // end record follows as record 2.
  EXPECT_EQ(dataFileBytes(), filledToBlocks(std::string(26, '\0') + dataEndRecord()));

  // The second run opens the files as the first one left them: an index with no slot and an end
  // record already at 2. The new record must still get slot 1.
  restart();
  typeKeys(kOpenStock + "{F1}SMITH\n12\nY\n\n" + kEndRun);
  ASSERT_EQ(runProgram(), Ending::Ended);
  // The end records stand at 2; the form that followed placed one more at 3.
  expectFiles({live("SMITH", "12", 1)}, 2);
}

TEST_F(RecordsTest, BlankFieldsAreStoredAsSpacesAndABlankKeyIsARecord) {
  openDatabase(kStock, {});
  // The single blank makes the key non-empty; Enter alone at the key would abandon the form, as
  // the last Enter here does.
  ASSERT_EQ(runCommand(addCommand, " \n\nY\n\n"), Ending::Returned);
  expectFiles({live(" ", "", 1)}, 2);
  EXPECT_EQ(state().slotCount, 1);
}

TEST_F(RecordsTest, NewRecordsFillFreeEntriesInSlotOrderThenGoAtTheEnd) {
  openDatabase(kStock, {live("ADAMS", "1", 1), freed("BAKER", "2", 2), live("CLARK", "3", 3),
                        freed("DAVIS", "4", 4), live("EVANS", "5", 5)});
  ASSERT_EQ(runCommand(addCommand, "ANNA\n10\nY\nBERT\n20\nY\nCARL\n30\nY\n\n"), Ending::Returned);
  // The fourth form was placed at the end and abandoned: its data end record stays.
  expectFiles({live("ADAMS", "1", 1), live("ANNA", "10", 2), live("CLARK", "3", 3),
               live("BERT", "20", 4), live("EVANS", "5", 5), live("CARL", "30", 6)},
              2);
  EXPECT_EQ(screenText(1), formHeader(22, "ADDING AT # 7"));
  // ANNA and BERT reuse slots 2 and 4, so of the three new records CARL's alone adds to the count,
  // 5 to 6.
  EXPECT_EQ(state().slotCount, 6);
  EXPECT_EQ(state().firstFreeSlot, 7);
}

TEST_F(RecordsTest, AnAbandonedRecordLeavesItsFreeEntryFree) {
  const std::vector<TestSlot> slots = {live("ADAMS", "1", 1), freed("BAKER", "2", 2),
                                       live("CLARK", "3", 3)};
  openDatabase(kStock, slots);
  // The second round shows that leaving the form also keeps slot 2 on offer. A free entry already
  // names a data record, so nothing is placed at the end and one data end record remains.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(runCommand(addCommand, "\n"), Ending::Returned);
    EXPECT_EQ(screenText(1), formHeader(22, "ADDING AT # 2")) << "round " << round;
    EXPECT_EQ(state().firstFreeSlot, 2);
    expectFiles(slots);
  }
}

TEST_F(RecordsTest, CorrectedRecordGoesToTheDataRecordItsFreeEntryNames) {
  // A sorted index: the free entry at slot 2 names data record 5.
  openDatabase(kStock, {live("ADAMS", "1", 3), freed("BAKER", "2", 5), live("CLARK", "3", 1),
                        live("DAVIS", "4", 2), live("EVANS", "5", 4)});
  ASSERT_EQ(runCommand(addCommand, "ZED\n9\nN\n"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), formHeader(26, "MODIFYING # 2"));
  EXPECT_EQ(screenText(25), "Press 'M' to modify, or Press (ENTER):_");
  EXPECT_EQ(state().currentSlot, 2);

  // Enter at every field changes nothing; then M at the first field retypes it.
  ASSERT_EQ(runCommand(addCommand, "ZED\n9\nN\n\n\nN\nM\nZOE\n\nY\n\n"), Ending::Returned);
  // ZOE replaces ZED and the untouched 9 stays. The record goes to data record 5, as slot 2
  // already said; the second end record comes from the form left with Enter.
  expectFiles({live("ADAMS", "1", 3), live("ZOE", "9", 5), live("CLARK", "3", 1),
               live("DAVIS", "4", 2), live("EVANS", "5", 4)},
              2);
  EXPECT_EQ(state().slotCount, 5);
}

TEST_F(RecordsTest, KeyCannotBeginWithAFreeOrEndMark) {
  openDatabase(kStock, {});
  ASSERT_EQ(runCommand(addCommand, "/\\A/\\\n1\nY\n\n"), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 2);
  expectFiles({live("A/\\", "1", 1)}, 2);

  ASSERT_EQ(runCommand(modifyCommand, "#1\nM\n/B\n\nY\n\n"), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 1);
  expectFiles({live("B", "1", 1)}, 2);
}

TEST_F(RecordsTest, FullDatabaseSaysSoAndWritesNothing) {
  std::vector<TestSlot> slots;
  // 9999 is the highest number the four digits of an index entry can hold.
  for (int n = 1; n <= 9999; ++n) slots.push_back(live("R" + std::to_string(n), "1", n));
  openDatabase(kStock, slots);
  ASSERT_EQ(runCommand(addCommand, "X"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "DATABASE FULL. Press (ENTER):_");
  EXPECT_EQ(takeBeeps(), 1);
  ASSERT_EQ(runCommand(addCommand, "\n"), Ending::Returned);
  expectFiles(slots);
  EXPECT_EQ(state().slotCount, 9999);

  // A free entry is still taken; the database is full again after it.
  slots[4999].free = true;
  openDatabase(kStock, slots);
  ASSERT_EQ(runCommand(addCommand, "NEW\n2\nY\n"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "DATABASE FULL. Press (ENTER):_");
  // Index 4999 is slot 5000. NEW takes over its data record 5000, nothing is placed at the end,
  // and so the data file has one end record.
  slots[4999] = live("NEW", "2", 5000);
  expectFiles(slots);
}

TEST_F(RecordsTest, FieldsOffANarrowScreenAreBlankWhenAddedAndKeptWhenModified) {
  // Defined on 80 columns: field 22 stands in the second band, off a 40-column screen.
  TestLayout wide;
  for (int f = 1; f <= 22; ++f) wide.push_back({"F" + std::to_string(f), 2});
  TestSlot first{std::vector<std::string>(22, "AA"), 1};
  first.values[21] = "ZZ";
  openDatabase(wide, {first});
  // Set after openDatabase, which restarts the program state. The width, its half and the screen
  // itself are changed together so that they agree.
  state().screenWidth = 40;
  state().halfWidth = 20;
  state().screen.setWidth(40);

  // M and BB answer F1 and twenty Enters pass F2 to F21, 21 fields in all; F22 is not asked. If it
  // were, the Y would land in it instead of at the closing question.
  ASSERT_EQ(runCommand(modifyCommand, "#1\nM\nBB\n" + std::string(20, '\n') + "Y\n\n"),
            Ending::Returned);
  TestSlot modified = first;
  modified.values[0] = "BB";
  ASSERT_EQ(runCommand(addCommand, "C\n" + std::string(20, '\n') + "Y\n\n"), Ending::Returned);
  TestSlot added{std::vector<std::string>(22, ""), 2};
  added.values[0] = "C";
  expectFiles({modified, added}, 2);
}

TEST_F(RecordsTest, ModifyingTheKeyChangesTheEntryInPlace) {
  // Sorted by name: SMITH's record is data record 1.
  openDatabase(kStock, {live("ADAMS", "3", 2), live("SMITH", "5", 1), live("TAYLOR", "7", 3)});
  ASSERT_EQ(runCommand(modifyCommand, "SMITH\nM\nJONES\n\nY\n\n"), Ending::Returned);
  // Slot 2 keeps its data record number 1 and its place: the entry becomes "JO5 0001" and the
  // record itself is rewritten where it stood.
  expectFiles({live("ADAMS", "3", 2), live("JONES", "5", 1), live("TAYLOR", "7", 3)});
  EXPECT_EQ(state().currentSlot, 2);
  EXPECT_EQ(state().firstFreeSlot, 3);
}

TEST_F(RecordsTest, ANumericValueThatIsNoNumberIsRefusedAtEnter) {
  const TestLayout wide = {{"NAME", 20}, {"AMOUNT#", 45}};
  struct Case {
    std::string what;
    std::string value;
    bool refused;
  };
  // The largest single is about 3.4E38. 34 and 37 zeros is 3.4E38 and passes, 39 nines is nearly
  // 1E39 and does not, and the same nines after a point make a number just below 1.
  const std::vector<Case> cases = {
      {"40 nines: too large to read", std::string(40, '9'), true},
      {"39 nines: read, but beyond every single", std::string(39, '9'), true},
      {"the same after a point", "0." + std::string(39, '9'), false},
      {"34 and 37 zeros: just within the singles", "34" + std::string(37, '0'), false},
      {"a small number", "12.50", false},
      {"no number at all reads as 0", "--.+", false},
      {"blank", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openDatabase(wide, {});
    takeBeeps();
    ASSERT_EQ(runCommand(addCommand, "SMITH\n" + c.value + "\n"), Ending::KeysRanOut);
    if (c.refused) {
      // The editor keeps waiting after the value, which stays as typed.
      EXPECT_EQ(takeBeeps(), 1);
      EXPECT_EQ(cursor(), std::make_pair(4, 14 + static_cast<int>(c.value.size())));
      EXPECT_EQ(screenText(4).substr(13, c.value.size()), c.value);
    } else {
      EXPECT_EQ(takeBeeps(), 0);
      EXPECT_EQ(screenText(1), formHeader(25, "THIS DATA WAS ENTERED:"));
    }
  }

  // Corrected, the record is stored; in MOD the same value is refused again.
  openDatabase(wide, {});
  const std::string nines(40, '9');
  // Three backspaces and a 1 turn the refused 40 nines into 37 nines and a 1, a 38-digit number
  // below 1E38, which passes.
  ASSERT_EQ(runCommand(addCommand, "SMITH\n" + nines + "\n{BS}{BS}{BS}1\nY\n\n"), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 1);
  expectFiles({live("SMITH", std::string(37, '9') + "1", 1)}, 2);
  ASSERT_EQ(runCommand(modifyCommand, "SMITH\n\nM\n" + nines + "\n"), Ending::KeysRanOut);
  EXPECT_EQ(takeBeeps(), 1);
  EXPECT_EQ(screenText(1), formHeader(26, "MODIFYING # 1"));
}

TEST_F(RecordsTest, ModifyingAnsweredNoWritesNothing) {
  openDatabase(kStock, kThreeSlots);
  ASSERT_EQ(runCommand(modifyCommand, "#2\n"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), formHeader(26, "MODIFYING # 2"));
  EXPECT_EQ(screenText(3), "NAME         SMITH");
  EXPECT_EQ(screenText(4), "") << "the later fields come one by one";

  // In MOD an N drops both new values and goes back to the question for a key; in ADD it leads
  // back into the fields.
  ASSERT_EQ(runCommand(modifyCommand, "#2\nM\nJONES\nM\n99\nN\n"), Ending::KeysRanOut);
  EXPECT_TRUE(screenText(25).starts_with("KEY or #n,*,+,-,\\ ")) << screenText(25);
  expectFiles(kThreeSlots);
}

TEST_F(RecordsTest, OnlyTheWordDeleteDeletes) {
  struct Row {
    std::string answer;
    bool deletes;
    int beeps;
    const char* what;
  };
  const Row rows[] = {
      {"delete\n", true, 0, "small letters"},
      {"DELETE\n", true, 0, "capitals"},
      {"DEL\n", false, 0, "the beginning of the word"},
      {"DELE\n", false, 0, "more of the beginning"},
      {"\n", false, 0, "Enter alone"},
      {"DXELETE\n", true, 1, "a letter other than D, E, L and T is refused"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    openDatabase(kStock, kThreeSlots);
    takeBeeps();
    EXPECT_EQ(runCommand(deleteCommand, "#2\n" + row.answer + "\n"), Ending::Returned);
    EXPECT_EQ(takeBeeps(), row.beeps);
    std::vector<TestSlot> expected = kThreeSlots;
    expected[1].free = row.deletes;
    expectFiles(expected);
    // Deleting slot 2 moves firstFreeSlot down to it; with no free entry it stays at 3. The slot
    // count does not change, since a free entry is still a slot.
    EXPECT_EQ(state().firstFreeSlot, row.deletes ? 2 : 3);
    EXPECT_EQ(state().slotCount, 3);
    EXPECT_EQ(state().currentSlot, 2);
    EXPECT_EQ(screenText(3), "NAME         SMITH") << "the record stays on the screen as it was";
  }
}

TEST_F(RecordsTest, DeletedLastSlotIsTakenByTheNextRecord) {
  openDatabase(kStock, kThreeSlots);
  ASSERT_EQ(runCommand(deleteCommand, "\\\nDELETE\n\n"), Ending::Returned);
  std::vector<TestSlot> expected = kThreeSlots;
  expected[2].free = true;
  expectFiles(expected);
  EXPECT_EQ(state().slotCount, 3);

  ASSERT_EQ(runCommand(displayCommand, "*\n"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(3), "NAME         " + std::string(20, '/'));
  EXPECT_EQ(screenText(4), "QTY#         /////");
  ASSERT_EQ(runCommand(displayCommand, "TAYLOR\n"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "RECORD NOT FOUND. Press (ENTER):" + std::string(20, '_'));

  ASSERT_EQ(runCommand(addCommand, "NEW\n4\nY\n\n"), Ending::Returned);
  // NEW reuses slot 3 and data record 3. The form after it found no free entry and was placed at
  // the end, hence the second end record.
  expected[2] = live("NEW", "4", 3);
  expectFiles(expected, 2);
  EXPECT_EQ(state().slotCount, 3);
}

}  // namespace
}  // namespace kartei::testing
