// Which records a report selects.
#include <gtest/gtest.h>

#include "console/record_file.h"
#include "reports/selection.h"
#include "tests/records/state_dialogue.h"

namespace kartei::testing {
namespace {

class SelectionTest : public ProgramStateTest {
 protected:
  void SetUp() override { setLayout({{"NAME", 10}, {"AMOUNT#", 8}}); }
};

TEST_F(SelectionTest, RecordSelectedCases) {
  struct Case {
    std::string what;
    int field;  // 1 NAME (10), 2 AMOUNT# (8)
    std::string op;
    std::string compareValue;
    std::string stored;
    bool selected;
  };
  // For text, = and <> look only at as many characters as the compare value has, so SMI equals
  // SMITH; < and > take the whole stored field, and SMITH with its five trailing blanks is greater
  // than SMITH alone. Numbers are compared as singles: 0.1000000001 and 0.1 round to the same one.
  // The literal "\x82" is split from "BC" because B and C are hex digits and would join the
  // escape.
  const std::vector<Case> cases = {
      {"all records", 1, "X", std::string(1, '\0'), "ANYTHING", true},
      {"= the stored value", 1, "=", "SMITH", "SMITH", true},
      {"<> the stored value", 1, "<>", "SMITH", "SMITH", false},
      {"> : the stored value is longer, with its blanks", 1, ">", "SMITH", "SMITH", true},
      {"< : the stored value is longer, with its blanks", 1, "<", "SMITH", "SMITH", false},
      {"= : the value begins with the compare value", 1, "=", "SMI", "SMITH", true},
      {"<> : the value begins with the compare value", 1, "<>", "SMI", "SMITH", false},
      {"< : the whole value is compared", 1, "<", "SMI", "SMITH", false},
      {"no case folding", 1, "=", "smith", "SMITH", false},
      {"bytes compare unsigned", 1, ">", "ABC",
       "\x82"
       "BC",
       true},
      {"numeric: blanks around the number", 2, "=", "12.5", "  12.50", true},
      {"numeric: blank counts as 0", 2, "<", "1", "", true},
      {"numeric: no number counts as 0", 2, "<", "1", "abc", true},
      {"numeric: a comma ends the compare value", 2, "=", "1,000", "1", true},
      {"numeric: a blank between digits is skipped", 2, "=", "1200", "1 200", true},
      {"numeric: compared in single precision", 2, "=", "0.1000000001", "0.1", true},
      {"numeric: > by value, not by text", 2, ">", "9", "10", true},
      {"numeric: <>", 2, "<>", "5", "5.0", false},
      {"numeric: a value beyond every single meets no comparison", 2, ">", "0", "5E38", false},
      {"an operator askSelection never gives", 1, "<=", "A", "B", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramState& s = state();
    s.selectField = c.field;
    s.compareOperator = c.op;
    s.compareValue = c.compareValue;
    // The field not under test is blank, so a selection that read the wrong field would not see
    // the stored value.
    s.fieldValue(1) = fillToLength(c.field == 1 ? c.stored : "", 10);
    s.fieldValue(2) = fillToLength(c.field == 2 ? c.stored : "", 8);
    EXPECT_EQ(recordSelected(s), c.selected);
  }
}

TEST_F(SelectionTest, ACompareValueThatIsNoNumberIsRefusedForANumericField) {
  // 9E99 exceeds every single, so it is refused with one beep and stays in the input; three
  // backspaces cut it to 9, which is accepted.
  typeKeys("S\rAMOUNT#\r<\r9E99\r{BS}{BS}{BS}\r");
  EXPECT_EQ(run(askSelection), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 1);
  EXPECT_EQ(state().compareValue, "9");

  restart();
  // SetUp runs once per test, so the layout has to be set again after a restart.
  setLayout({{"NAME", 10}, {"AMOUNT#", 8}});
  typeKeys("S\rNAME\r<\r9E99\r");
  EXPECT_EQ(run(askSelection), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 0) << "a text field takes any text";
  EXPECT_EQ(state().compareValue, "9E99");
}

TEST_F(SelectionTest, AllRecordsByALowerCaseAnswer) {
  typeKeys("a\r");
  EXPECT_EQ(run(askSelection), Ending::Returned);
  EXPECT_EQ(state().selectField, 1);
  EXPECT_EQ(state().compareOperator, "X");
  // One zero byte, not an empty string, goes with the operator X that selects all records.
  EXPECT_EQ(state().compareValue, std::string(1, '\0'));
}

TEST_F(SelectionTest, FieldAndOperatorNotAcceptedAreAskedAgain) {
  // Lower-case name is not taken for NAME, so the field is asked again; AMOUNT# is accepted and
  // the keys run out at the operator.
  typeKeys("S\rname\rAMOUNT#\r");
  EXPECT_EQ(run(askSelection), Ending::KeysRanOut);
  EXPECT_EQ(screenText(3), "NAME");
  EXPECT_EQ(screenText(4), "AMOUNT#");
  EXPECT_EQ(screenText(25), "Compare how?   >,<,=,<> __");

  restart();
  setLayout({{"NAME", 10}, {"AMOUNT#", 8}});
  // The answer >= is refused and <> accepted. The keys end at the value question, whose input has
  // 8 places, the length of AMOUNT#.
  typeKeys("S\rAMOUNT#\r>=\r<>\r");
  EXPECT_EQ(run(askSelection), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "Compared to value:________") << "up to the field's length";

  restart();
  setLayout({{"NAME", 10}, {"AMOUNT#", 8}});
  typeKeys("S\rAMOUNT#\r>=\r<>\r12.5\r");
  EXPECT_EQ(run(askSelection), Ending::Returned);
  EXPECT_EQ(state().selectField, 2);
  EXPECT_EQ(state().compareOperator, "<>");
  EXPECT_EQ(state().compareValue, "12.5");
}

}  // namespace
}  // namespace kartei::testing
