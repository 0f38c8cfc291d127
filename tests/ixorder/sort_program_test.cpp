// The sort program on the virtual platform: CHAIN.EZ in, the questions on
// the prompt line, the new index and the hand back out.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ixorder/sort_program.h"
#include "tests/app/record_database.h"

namespace kartei::testing {
namespace {

// The widths add up to the record length 13 that the hand-off gives, 8 + 5. A test with another
// layout needs a hand-off of its own.
const TestLayout kLayout = {{"NAME", 8}, {"QTY#", 5}};

// The slots of C:STOCK before the sort; data records 3 and 6 are deleted.
// Record 8's name begins with code 142, above every letter.
const std::vector<TestSlot> kSlots = {
    {{"APPLE", "100"}, 5},   {{"PLUM", "7"}, 3, true}, {{"APPLE", "30"}, 1},
    {{"CHERRY", "30"}, 7},   {{"KIWI", "1"}, 6, true}, {{"pear", "5"}, 2},
    {{"BANANA", "-2.5"}, 4}, {{"\x8EPFEL", " 7"}, 8},
};

// The slots of `from` that name these data records, in this order.
std::vector<TestSlot> slotsNaming(const std::vector<int>& dataRecords,
                                  const std::vector<TestSlot>& from = kSlots) {
  // The outer loop sets the order: {5, 1} gives the APPLE of 100 and then the APPLE of 30. A
  // number that no slot names adds nothing, so a mistyped one makes the expected index too short.
  std::vector<TestSlot> slots;
  for (int dataRecord : dataRecords)
    for (const TestSlot& slot : from)
      if (slot.dataRecord == dataRecord) slots.push_back(slot);
  return slots;
}

// After the database name come the record length, the entry length and the screen width.
const std::string kHandOff = "\"C:STOCK\",13,8,80\r\n";

// Each test writes a database and its CHAIN.EZ, runs the sort program alone, and compares the
// index with one built from the slots in the expected order.
class SortTest : public RecordDatabaseTest {
 protected:
  void writeSortRequest(const std::vector<TestSlot>& slots, const std::string& handOff = kHandOff) {
    writeDatabase(kLayout, slots);
    writeFile("CHAIN.EZ", textFileBytes(handOff));
  }

  // Does not restart, so a test that sorts in a loop calls restart() before each further sort.
  Ending sort(const std::string& keys) {
    typeKeys(keys);
    return run([](ProgramState& state) { runSortProgram(state); });
  }

  // After a sort: kartei started again with the database handed back.
  void expectHandedBack() {
    // The hand-back overwrites the request: the same database name, with -1 in place of the three
    // numbers.
    EXPECT_EQ(handedOverTo(), "kartei");
    EXPECT_EQ(fileBytes("CHAIN.EZ"), textFileBytes("\"C:STOCK\",-1\r\n"));
  }
};

// The slots stand in the order 5, 3, 1, 7, 6, 2, 4, 8 of their data records. By name ascending,
// the APPLEs keep 5 before 1, then come BANANA 4, CHERRY 7, pear 2 and record 8. The deleted 3 and
// 6 follow in slot order, whichever way the live ones are sorted.
TEST_F(SortTest, SortsLiveEntriesByTheFieldAndPutsFreeOnesLast) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<int> dataRecords;  // of the slots afterwards
  };
  const std::vector<Case> cases = {
      {"names ascending: equal names keep their slot order, code 142 after lower case",
       "NAME\rA\r",
       {5, 1, 4, 7, 2, 8, 3, 6}},
      {"names descending (typed d): equal names still keep their slot order",
       "NAME\rd\r",
       {8, 2, 7, 4, 5, 1, 3, 6}},
      {"quantities ascending by value: -2.5 first, 100 after 30, \" 7\" as 7",
       "QTY#\ra\r",
       {4, 2, 8, 1, 7, 5, 3, 6}},
      {"quantities descending", "QTY#\rD\r", {5, 1, 7, 8, 2, 4, 3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeSortRequest(kSlots);
    restart();
    EXPECT_EQ(sort(c.keys), Ending::HandedOver);
    EXPECT_EQ(indexFileBytes(), indexBytes(slotsNaming(c.dataRecords)));
    // Only the index is reordered; the data records stay where they are, and the entries go on
    // naming them by number.
    EXPECT_EQ(dataFileBytes(), dataBytes(kSlots));
    EXPECT_EQ(takeBeeps(), 0);
    expectHandedBack();
  }
}

TEST_F(SortTest, TextsAlikeInTheirFirstSixteenBytesAreOrderedByTheRest) {
  // The wider name makes records of 20 + 5 = 25 bytes, hence the 25 in this test's hand-off.
  const TestLayout layout = {{"NAME", 20}, {"QTY#", 5}};
  // Exactly sixteen letters, so four of the names differ only from byte 17 on. The fifth differs
  // in byte 16, where its O comes before P. The two that end in "a" are equal throughout and keep
  // the slot order 2, 4 in both directions.
  const std::string alike = "ABCDEFGHIJKLMNOP";
  const std::vector<TestSlot> slots = {
      {{alike + "z", "1"}, 1}, {{alike + "a", "2"}, 2},        {{alike + "\x8E", "3"}, 3},
      {{alike + "a", "4"}, 4}, {{"ABCDEFGHIJKLMNOO", "5"}, 5},
  };
  // Data record n is found at slots[n - 1], which holds only while the slots above are listed in
  // the order of their data records.
  auto naming = [&slots](const std::vector<int>& dataRecords) {
    std::vector<TestSlot> ordered;
    for (int dataRecord : dataRecords)
      ordered.push_back(slots[static_cast<std::size_t>(dataRecord - 1)]);
    return ordered;
  };
  for (const auto& [keys, order] :
       {std::pair<std::string, std::vector<int>>{"NAME\rA\r", {5, 2, 4, 1, 3}},
        {"NAME\rD\r", {3, 1, 2, 4, 5}}}) {
    SCOPED_TRACE(keys);
    restart();
    writeDatabase(layout, slots);
    writeFile("CHAIN.EZ", textFileBytes("\"C:STOCK\",25,8,80\r\n"));
    EXPECT_EQ(sort(keys), Ending::HandedOver);
    EXPECT_EQ(indexFileBytes(), indexBytes(naming(order)));
  }
}

// Descending order does not simply reverse the result: 5E38, 5 and -1 change places, but the
// unreadable records 1 and 3 stay behind them in slot order. The deleted record 6 comes last in
// both.
TEST_F(SortTest, ValuesTooLargeToReadGoAfterAllTheOthersInEitherOrder) {
  // Values an older file may hold: 9E99 and 1D40 are too large to read.
  const std::vector<TestSlot> slots = {{{"A", "9E99"}, 1}, {{"B", "5"}, 2},
                                       {{"C", "1D40"}, 3}, {{"D", "-1"}, 4},
                                       {{"E", "5E38"}, 5}, {{"F", "x"}, 6, true}};
  auto naming = [&slots](const std::vector<int>& dataRecords) {
    std::vector<TestSlot> ordered;
    for (int d : dataRecords) ordered.push_back(slots[static_cast<std::size_t>(d - 1)]);
    return ordered;
  };
  for (const auto& [keys, dataRecords] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"QTY#\rA\r", {4, 2, 5, 1, 3, 6}}, {"QTY#\rD\r", {5, 2, 4, 1, 3, 6}}}) {
    SCOPED_TRACE(keys);
    writeSortRequest(slots);
    restart();
    EXPECT_EQ(sort(keys), Ending::HandedOver);
    EXPECT_EQ(indexFileBytes(), indexBytes(naming(dataRecords)));
    expectHandedBack();
  }
}

// Many entries of few names, their data records in no order of the
// slots: every group of one name keeps its slots' order, in either order.
TEST_F(SortTest, ManyEntriesOfFewValuesKeepTheirSlotOrderInEitherOrder) {
  const std::vector<std::string> names = {"PEAR", "APPLE", "FIG"};
  std::vector<TestSlot> slots;
  // As 37 and 120 have no common factor, n * 37 % 120 + 1 gives each data record from 1 to 120
  // once: 1, 38, 75, 112, 29 and so on. Each name gets 40 entries, and a sort that broke ties by
  // data record instead of slot would fail.
  for (int n = 0; n < 120; ++n)
    slots.push_back(
        {{names[static_cast<std::size_t>(n) % 3], std::to_string(n)}, n * 37 % 120 + 1});
  // Builds the expected order without sorting: one pass over the slots for each name, so equal
  // names stay in slot order.
  auto named = [&slots](const std::vector<std::string>& order) {
    std::vector<TestSlot> sorted;
    for (const std::string& name : order)
      for (const TestSlot& slot : slots)
        if (slot.values[0] == name) sorted.push_back(slot);
    return sorted;
  };
  for (const auto& [keys, order] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"NAME\rA\r", {"APPLE", "FIG", "PEAR"}}, {"NAME\rD\r", {"PEAR", "FIG", "APPLE"}}}) {
    SCOPED_TRACE(keys);
    writeSortRequest(slots);
    restart();
    EXPECT_EQ(sort(keys), Ending::HandedOver);
    EXPECT_EQ(indexFileBytes(), indexBytes(named(order)));
  }
}

// Below zero, zero and above it; "-0" is 0, and keeps its slot order with it.
TEST_F(SortTest, NumbersAreOrderedByValueAcrossTheirSigns) {
  // Compared as text, "25" would come before "3"; by value it comes last. The small 1E-5 and -1E-5
  // must fall on either side of the two zeros, not together with them.
  const std::vector<TestSlot> slots = {{{"A", "3"}, 1},    {{"B", "-0"}, 2},   {{"C", "-10"}, 3},
                                       {{"D", "1E-5"}, 4}, {{"E", "0"}, 5},    {{"F", "-2.5"}, 6},
                                       {{"G", "25"}, 7},   {{"H", "-1E-5"}, 8}};
  for (const auto& [keys, dataRecords] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"QTY#\rA\r", {3, 6, 8, 2, 5, 4, 1, 7}}, {"QTY#\rD\r", {7, 1, 4, 2, 5, 8, 6, 3}}}) {
    SCOPED_TRACE(keys);
    writeSortRequest(slots);
    restart();
    EXPECT_EQ(sort(keys), Ending::HandedOver);
    EXPECT_EQ(indexFileBytes(), indexBytes(slotsNaming(dataRecords, slots)));
  }
}

TEST_F(SortTest, EnterAloneLeavesTheIndexAsItWasAndStillHandsBack) {
  writeSortRequest(kSlots);
  // Bytes after the end record are never read, nor rewritten.
  std::string index = indexBytes(kSlots);
  // The mark makes the file differ from a freshly built index, so the comparison below also shows
  // that the index was not written anew with the same entries.
  index[80] = 'X';
  writeFile("STOCK.INX", index);
  EXPECT_EQ(sort("\r"), Ending::HandedOver);
  EXPECT_EQ(indexFileBytes(), index);
  expectHandedBack();
}

TEST_F(SortTest, AnUnknownFieldNameBeepsAndIsAskedAgain) {
  writeSortRequest(kSlots);
  // Names are matched exactly: "name" and "QTY" are no field.
  EXPECT_EQ(sort("name\rQTY\rNAME\rA\r"), Ending::HandedOver);
  // One beep for each refused name; NAME is then accepted without one, and the sort goes on as
  // usual.
  EXPECT_EQ(takeBeeps(), 2);
  EXPECT_EQ(indexFileBytes(), indexBytes(slotsNaming({5, 1, 4, 7, 2, 8, 3, 6})));
}

TEST_F(SortTest, ShowsTheHeadingAndTheFieldNamesOnTheScreenWidthHandedOver) {
  struct Case {
    int width;
    int headingColumn;
  };
  // In both cases the heading starts at half the width less 8: 40 - 8 = 32 and 20 - 8 = 12.
  for (const Case& c : {Case{80, 32}, Case{40, 12}}) {
    SCOPED_TRACE(c.width);
    writeSortRequest(kSlots, "\"C:STOCK\",13,8," + std::to_string(c.width) + "\r\n");
    restart();
    // No keys are typed, so the run stops at the first question and leaves its screen to be looked
    // at.
    EXPECT_EQ(run([](ProgramState& state) { runSortProgram(state); }), Ending::KeysRanOut);
    EXPECT_EQ(state().cells.width(), c.width);
    // Columns count from 1, so a heading at column 32 has 31 blanks before it.
    EXPECT_EQ(screenText(1),
              std::string(static_cast<std::size_t>(c.headingColumn - 1), ' ') + "SORTING STOCK");
    EXPECT_EQ(screenText(3), "NAME");
    EXPECT_EQ(screenText(4), "QTY#");
    EXPECT_EQ(screenText(25), "Sort on which field:____________");
    EXPECT_EQ(cell(25, 1).colour, kBrightColour);
  }
}

TEST_F(SortTest, ALargeIndexIsSortedWithTheProgressShown) {
  std::vector<TestSlot> slots;
  std::vector<TestSlot> sorted;
  for (int n = 1; n <= 600; ++n) {
    // The names run from 999 down to 400, all of three digits, so their order as text is also
    // their order by value. The slots are thus exactly reversed by the sort, and inserting each at
    // the front builds the expected index.
    slots.push_back({{std::to_string(1000 - n), "1"}, n});
    sorted.insert(sorted.begin(), slots.back());
  }
  writeSortRequest(slots);
  EXPECT_EQ(sort("NAME\rA\r"), Ending::HandedOver);
  EXPECT_EQ(indexFileBytes(), indexBytes(sorted));
  // The last progress line is still on the screen when the program hands over.
  EXPECT_EQ(screenText(24), "Read 600 of 600 entries");
  expectHandedBack();
}

TEST_F(SortTest, ARefusedHandOffEndsThroughTheFailureReportAndLeavesTheFiles) {
  struct Case {
    const char* what;
    std::optional<std::string> handOff;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"a drive other than A to D", "\"E:STOCK\",13,8,80\r\n", "Bad file name"},
      {"a path", "\"C:../STOCK\",13,8,80\r\n", "Bad file name"},
      {"a name of 9 letters", "\"C:STOCKLIST\",13,8,80\r\n", "Bad file name"},
      {"no screen width", "\"C:STOCK\",13,8\r\n", "Input past end"},
      {"the lengths of another layout", "\"C:STOCK\",45,12,80\r\n",
       "C:STOCK.HDR gives record length 13 and entry length 8, CHAIN.EZ 45 and 12"},
      {"no CHAIN.EZ", std::nullopt, "File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // writeSortRequest always writes a CHAIN.EZ, so the case without one writes an empty file and
    // removes it again.
    writeSortRequest(kSlots, c.handOff.value_or(""));
    if (!c.handOff) removeFile("CHAIN.EZ");
    restart();
    EXPECT_EQ(sort("NAME\rA\r"), Ending::Failed);
    EXPECT_EQ(lastFailure(), c.failure);
    EXPECT_EQ(handedOverTo(), "");
    // A refused request stays as it was, with no hand-back written over it, and a missing one is
    // not created.
    EXPECT_EQ(fileExists("CHAIN.EZ"), c.handOff.has_value());
    if (c.handOff) {
      EXPECT_EQ(fileBytes("CHAIN.EZ"), textFileBytes(*c.handOff));
    }
    EXPECT_EQ(indexFileBytes(), indexBytes(kSlots));
  }
}

}  // namespace
}  // namespace kartei::testing
