// The record question "KEY or #n,*,+,-,\ ", answered at DIS: which slot each
// answer shows, or "RECORD NOT FOUND.".
#include <gtest/gtest.h>

#include "records/record_commands.h"
#include "tests/app/record_database.h"

namespace kartei::testing {
namespace {

// A key of 6 characters: the question takes 6.
const TestLayout kCodes = {{"CODE", 6}, {"CITY", 8}};
// The flag true makes slot 2 a free entry. The keys are chosen to collide: ABC and AB share two
// characters, as do SMI and SMA, abc differs from ABC only in case, and #AB looks like a record
// number.
const std::vector<TestSlot> kCodeSlots = {
    {{"ABC", "XYLOS"}, 1}, {{"SMI", "BONN"}, 2, true}, {{"SMI", "BOSTON"}, 3},
    {{"SMA", "PARIS"}, 4}, {{"abc", "ROME"}, 5},       {{"AB", "OSLO"}, 6},
    {{"#AB", "KIEL"}, 7},
};

// A key of 1 character: the entry keeps it and a blank; the question takes 5.
const TestLayout kOneLetter = {{"K", 1}, {"NAME", 10}};
// K is one character wide, so the second record reads "Y TWO" across both fields, and the answer
// "Y TW" matches it.
const std::vector<TestSlot> kOneLetterSlots = {{{"X", "ONE"}, 1}, {{"Y", " TWO"}, 2}};

enum class Database { Codes, OneLetter, Empty };

struct Row {
  Database database;
  // 0 stands for no record chosen yet; + then goes to slot 1, while - and * find nothing.
  int currentBefore;
  std::string answer;
  int slot;  // 0: "RECORD NOT FOUND."
  const char* what;
};

const Row kRows[] = {
    {Database::Codes, 0, "+", 1, "+ before any choice"},
    {Database::Codes, 0, "-", 0, "- before any choice"},
    {Database::Codes, 0, "*", 0, "* before any choice"},
    {Database::Codes, 7, "+", 0, "+ at the last slot"},
    {Database::Codes, 1, "-", 0, "- at slot 1"},
    {Database::Codes, 4, "-", 3, "- steps back"},
    {Database::Codes, 2, "*", 2, "* shows a free entry"},
    {Database::Codes, 3, "\\", 7, "\\ is the last slot"},
    {Database::Empty, 0, "\\", 0, "\\ in an empty database"},
    {Database::Codes, 3, "#", 0, "# alone"},
    {Database::Codes, 3, "#0", 0, "#0"},
    {Database::Codes, 3, "#-3", 0, "a negative number"},
    {Database::Codes, 3, "#abc", 0, "no digits"},
    {Database::Codes, 3, "#2.5", 3, "a half rounds away from zero"},
    {Database::Codes, 3, "# 7", 7, "leading blanks are skipped"},
    {Database::Codes, 3, "#7x", 7, "the number ends at the letter"},
    {Database::Codes, 3, "#99999", 0, "beyond 16 bits"},
    {Database::Codes, 3, "#1E99", 0, "too large to be read at all"},
    {Database::Codes, 3, "#2", 2, "a free entry by number"},
    {Database::Codes, 3, "#AB", 0, "an answer beginning with # is never a key"},
    {Database::Codes, 0, "S", 3, "one character; the free entry at slot 2 is passed over"},
    {Database::Codes, 0, "s", 0, "capitals and small letters differ"},
    {Database::Codes, 0, "/", 0, "a deleted record is never found by key"},
    {Database::Codes, 0, "SMA", 4, "slot 3 agrees in its prefix, not in its record"},
    {Database::Codes, 0, "abc", 5, "small letters"},
    {Database::Codes, 0, "AB", 1, "the first match in index order"},
    {Database::Codes, 0, "AB ", 6, "blanks count"},
    {Database::OneLetter, 0, "X", 1, "a one-character key field"},
    {Database::OneLetter, 0, "XO", 0, "the entry holds X and a blank, not XO"},
    {Database::OneLetter, 0, "Y ", 2, "a second character that is a blank"},
    {Database::OneLetter, 0, "Y TW", 2, "a key running on into the second field"},
};

class RecordChoiceTest : public RecordDatabaseTest {
 protected:
  void open(Database database) {
    switch (database) {
      case Database::Codes:
        return openDatabase(kCodes, kCodeSlots);
      case Database::OneLetter:
        return openDatabase(kOneLetter, kOneLetterSlots);
      case Database::Empty:
        return openDatabase(kOneLetter, {});
    }
  }
};

// For each answer the test checks the chosen slot, the bottom line and the current slot. An answer
// that finds nothing must leave the current slot where it was, so that a following + or - still
// counts from there.
TEST_F(RecordChoiceTest, EachAnswerChoosesItsSlotOrNone) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.what) + ": answer \"" + row.answer + "\"");
    open(row.database);
    // Set after the database is opened and right before the command, as +, - and * count from this
    // slot: from 4, - gives 3.
    state().currentSlot = row.currentBefore;
    // The keys hold a single answer, so the command stops at its next question and the screen
    // stays as that answer left it.
    EXPECT_EQ(runCommand(displayCommand, row.answer + "\n"), Ending::KeysRanOut);
    EXPECT_EQ(state().chosenSlot, row.slot);
    if (row.slot == 0) {
      EXPECT_TRUE(screenText(25).starts_with("RECORD NOT FOUND. Press (ENTER):")) << screenText(25);
      EXPECT_EQ(state().currentSlot, row.currentBefore);
    } else {
      EXPECT_TRUE(screenText(25).starts_with("KEY or #n,*,+,-,\\ ")) << screenText(25);
      EXPECT_EQ(shownSlot(), row.slot);
      EXPECT_EQ(state().currentSlot, row.slot);
    }
  }
}

// The number reaches a free entry that a key does not. Each field is filled to its width: six
// slashes for CODE, eight for CITY, and nothing of SMI or BONN.
TEST_F(RecordChoiceTest, FreeEntryIsShownWithEveryFieldMadeOfSlashes) {
  open(Database::Codes);
  ASSERT_EQ(runCommand(displayCommand, "#2\n"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), std::string(23, ' ') + "RECORD # 2");
  EXPECT_EQ(screenText(3), "CODE         //////");
  EXPECT_EQ(screenText(4), "CITY         ////////");
}

}  // namespace
}  // namespace kartei::testing
