// FIN: which records a search shows, in which order, and what becomes of the
// current record.
#include <gtest/gtest.h>

#include "records/record_commands.h"
#include "search/find_command.h"
#include "tests/app/record_database.h"

namespace kartei::testing {
namespace {

const TestLayout kPeople = {{"NAME", 10}, {"CITY", 8}, {"QTY#", 3}};
// Slot and data record numbers agree here. The true of slot 4 marks it deleted; its old values
// SMOOT, BOSTON and 1 share prefixes with searches below that expect it not to be shown. ASMITH
// and SMUSMITH hold SMITH past the beginning, where only a full scan finds it.
const std::vector<TestSlot> kPeopleSlots = {
    {{"JONES", "LEEDS", "4"}, 1},   {{"SMITH", "BOSTON", "12"}, 2},
    {{"BROWN", "YORK", "7"}, 3},    {{"SMOOT", "BOSTON", "1"}, 4, true},
    {{"SMALL", "DOVER", "5"}, 5},   {{"AB", "BATH", "9"}, 6},
    {{"ASMITH", "BOSTON", "3"}, 7}, {{"SMUSMITH", "HULL", "2"}, 8},
};

// Bounds the reruns in shownSlots, so that a search that never ends fails instead of looping. It
// must exceed the number of matches: 8 shown slots need a ninth run to reach the field question.
constexpr std::size_t kMostShown = 20;

class SearchTest : public RecordDatabaseTest {
 protected:
  void SetUp() override { openDatabase(kPeople, kPeopleSlots); }

  // The slots a search shows, one after another: the search is run again
  // with one more Enter at "'S' to Stop, or" each time, until the field
  // question comes back. The state is that of the whole search.
  std::vector<int> shownSlots(const std::string& field, const std::string& text) {
    std::vector<int> shown;
    for (std::size_t enters = 0; enters < kMostShown; ++enters) {
      // Each run starts without a current record, so the value left at the end is that of the
      // last, complete run. For NAME and SM the runs with 0, 1 and 2 Enters stop at slots 2, 5 and
      // 8; the one with 3 reaches the field question.
      state().currentSlot = 0;
      Ending ending =
          runCommand(findCommand, field + "\n" + text + "\n" + std::string(enters, '\n'));
      EXPECT_EQ(ending, Ending::KeysRanOut);
      if (!screenText(25).starts_with("'S' to Stop, or")) break;
      shown.push_back(shownSlot());
    }
    EXPECT_EQ(screenText(25), "FIELD TO SEARCH:____________");
    return shown;
  }
};

TEST_F(SearchTest, SearchShowsTheMatchesInIndexOrder) {
  struct Row {
    std::string field;
    std::string text;
    std::vector<int> shown;
    int currentAfter;  // the last candidate examined
    const char* what;
  };
  // A search by prefix leaves current the last entry whose prefix agrees, shown or not: SMITH
  // shows slot 2, but 5 and 8 also begin with SM, so 8 stays. QTY# with 1 ends at slot 4, the free
  // entry. When nothing agrees, as for sm, the 0 set before the run remains.
  const Row rows[] = {
      {"NAME", "SM", {2, 5, 8}, 8, "the beginning of the field"},
      {"NAME", "SMITH", {2}, 8, "only the beginning"},
      {"NAME", ">SM", {2, 5, 7, 8}, 8, "anywhere in the field"},
      {"NAME", ">SMITH", {2, 7, 8}, 8, "anywhere, the whole text"},
      {"NAME", "sm", {}, 0, "capitals and small letters differ"},
      {"NAME", "S", {2, 5, 8}, 8, "one character"},
      {"NAME", ">", {1, 2, 3, 4, 5, 6, 7, 8}, 8, "every slot, the free entry included"},
      {"NAME", "/", {4}, 4, "the deleted records"},
      {"CITY", "BO", {2, 7}, 7, "a free entry whose old prefix agrees is passed over"},
      {"NAME", ">B ", {6}, 8, "trailing blanks take part in a full scan"},
      {"NAME", "SMITH ", {2}, 8, "blanks count in a fast search"},
      {"QTY#", "1", {2}, 4, "a numeric field, named with its #"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ": " + row.field + " " + row.text);
    EXPECT_EQ(shownSlots(row.field, row.text), row.shown);
    EXPECT_EQ(state().currentSlot, row.currentAfter);
  }
}

TEST_F(SearchTest, DeletedRecordIsShownWithEveryFieldMadeOfSlashes) {
  ASSERT_EQ(runCommand(findCommand, "NAME\n/\n"), Ending::KeysRanOut);
  EXPECT_EQ(shownSlot(), 4);
  EXPECT_EQ(screenText(3), "NAME         //////////");
  EXPECT_EQ(screenText(4), "CITY         ////////");
}

TEST_F(SearchTest, StoppedSearchLeavesTheShownRecordCurrent) {
  for (const char* stop : {"S", "s"}) {
    SCOPED_TRACE(stop);
    state().currentSlot = 0;
    // The keys after the stop bring the command to its end, hence Returned. The first match, slot
    // 2, stays current, where a search run through would leave 8.
    ASSERT_EQ(runCommand(findCommand, std::string("NAME\nSM\n") + stop + "\n\n"), Ending::Returned);
    EXPECT_EQ(state().currentSlot, 2);
    ASSERT_EQ(runCommand(displayCommand, "*\n"), Ending::KeysRanOut);
    EXPECT_EQ(shownSlot(), 2);
    EXPECT_EQ(screenText(3), "NAME         SMITH");
  }
}

TEST_F(SearchTest, FieldMustBeNamedExactly) {
  for (const char* name : {"name", "QTY", "NAME "}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(runCommand(findCommand, std::string(name) + "\n"), Ending::KeysRanOut);
    EXPECT_EQ(screenText(25), "FIELD UNKNOWN. Press (ENTER):_");
    // Enter ends the command, as an empty answer does.
    ASSERT_EQ(runCommand(findCommand, std::string(name) + "\nX\n"), Ending::Returned);
    EXPECT_EQ(takeBeeps(), 1);
  }
  EXPECT_EQ(screenText(3), "NAME");
  EXPECT_EQ(screenText(5), "QTY#");
  ASSERT_EQ(runCommand(findCommand, "\n"), Ending::Returned);
}

TEST_F(SearchTest, LookForTakesOneCharacterUpToTheFieldsLength) {
  takeBeeps();
  // The > counts toward the three characters of QTY#: with 1 and 2 it fills the answer, so the 3
  // is refused.
  ASSERT_EQ(runCommand(findCommand, "QTY#\n\n>123"), Ending::KeysRanOut);
  EXPECT_EQ(takeBeeps(), 2) << "Enter on an empty answer, and a fourth character";
  EXPECT_EQ(screenText(24), "'>xxx' scans full field. (slow)");
  EXPECT_EQ(screenText(25), "Look for:>12");
}

TEST_F(SearchTest, EmptyDatabaseShowsNothing) {
  openDatabase(kPeople, {});
  EXPECT_EQ(shownSlots("NAME", ">"), std::vector<int>{});
  EXPECT_EQ(state().currentSlot, 0);
}

}  // namespace
}  // namespace kartei::testing
