// The lines of one record: right-aligned numbers, totals, dropped and
// made-up lines, squeezed blanks.
#include <gtest/gtest.h>

#include "console/record_file.h"
#include "reports/record_lines.h"
#include "tests/records/state_dialogue.h"
#include "tests/reports/recording_device.h"

namespace kartei::testing {
namespace {

// Each run of blanks becomes one, then one trailing blank goes. Six blanks shrink to one and then
// to nothing, while "   12.50" keeps one leading blank.
TEST(SqueezeBlanks, CutsRunsOfBlanksAndOneTrailingBlank) {
  struct Case {
    std::string value;
    std::string squeezed;
  };
  const std::vector<Case> cases = {
      {"JOHN   SMITH   ", "JOHN SMITH"},
      {"   12.50", " 12.50"},
      {"      ", ""},
      {"", ""},
      {"A B", "A B"},
      {"A  ", "A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(squeezeBlanks(c.value), c.squeezed) << "value [" << c.value << "]";
}

class RecordLinesTest : public ProgramStateTest {
 protected:
  void SetUp() override {
    // AMOUNT# is field 2, the column whose total the tests below check.
    setLayout(
        {{"NAME", 15}, {"AMOUNT#", 8}, {"STREET", 10}, {"CITY", 10}, {"FIRST", 6}, {"LAST", 8}});
  }
};

TEST_F(RecordLinesTest, AddToTotalRightAlignsAndAddsInDoubleThenSingle) {
  struct Case {
    std::string what;
    std::string value;
    float totalBefore;
    std::string aligned;
    float totalAfter;
  };
  // The last three cases pass the largest single, about 3.4E38: 3E38 + 3E38 would be 6E38, so the
  // total keeps its old value. The aligned text is returned even when nothing is added.
  const std::vector<Case> cases = {
      {"trailing blanks go to the front", "12.50   ", 0, "   12.50", 12.5f},
      {"a blank value adds nothing", "        ", 0, "        ", 0},
      {"a comma ends the number", "1,200   ", 0, "   1,200", 1},
      {"a blank between digits is skipped", "1 200   ", 0, "   1 200", 1200},
      {"a negative value", "-5      ", 3, "      -5", -2},
      {"no number reads as 0", "abc     ", 7, "     abc", 7},
      // 16777217.00000001 lies above the half between the singles 16777216
      // and 16777218; the value alone rounded to single (1) would tie to even.
      {"the sum is rounded once", "1.00000001", 16777216.0f, "1.00000001", 16777218.0f},
      {"a value beyond every single is left out", "5E38", 7, "5E38", 7},
      {"and one that would carry the total beyond", "3E38", 3e38f, "3E38", 3e38f},
      {"a negative one that would", "-3E38", -3e38f, "-3E38", -3e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    state().columnTotal(2) = c.totalBefore;
    EXPECT_EQ(addToTotal(state(), c.value, 2), c.aligned);
    // Compared exactly, since a tolerance could hide the rounding that one case checks.
    EXPECT_EQ(state().columnTotal(2), c.totalAfter);
  }
}

TEST_F(RecordLinesTest, WriteRecordCases) {
  struct Case {
    std::string what;
    std::vector<int> entries;
    std::vector<std::string> values;  // NAME, AMOUNT#, STREET, CITY, FIRST, LAST
    std::string written;              // line ends as 13
    float total;
  };
  // In the entries a number names a field and 0 breaks the line; two breaks in a row are the
  // double break. Take {1, 0, 3, 0, 4, 0, 0}: four breaks and the record's end give five line
  // ends. With STREET blank its line is dropped, yet five are still written, as the missing one is
  // made up at the double break. Without a double break, {1, 0, 3, 0, 4} then gives two line ends
  // instead of three.
  const std::vector<Case> cases = {
      {"single line: the number right-aligned",
       {1, 2},
       {"SMITH", "12.50"},
       "SMITH" + blanks(10) + " " + "   12.50" + " \r",
       12.5f},
      {"single line: a blank last column is not written",
       {1, 2},
       {"SMITH", ""},
       "SMITH" + blanks(10) + " \r",
       0},
      {"a field twice is added twice", {2, 2}, {"", "12.50"}, "   12.50    12.50 \r", 25},
      {"label: all lines written",
       {1, 0, 3, 0, 4, 0, 0},
       {"SMITH", "", "MAIN ST", "BOSTON"},
       "SMITH \rMAIN ST \rBOSTON \r\r\r",
       0},
      {"label: a dropped line is made up at the double break",
       {1, 0, 3, 0, 4, 0, 0},
       {"SMITH", "", "", "BOSTON"},
       "SMITH \rBOSTON \r\r\r\r",
       0},
      {"label: the made-up line waits for the double break",
       {1, 0, 3, 0, 4, 0, 0},
       {"", "", "MAIN ST", "BOSTON"},
       "MAIN ST \rBOSTON \r\r\r\r",
       0},
      {"label: inner blanks squeezed", {1, 0}, {"JOHN   SMITH"}, "JOHN SMITH \r\r", 0},
      {"label: a blank field before another on its line is kept as its blank",
       {3, 1, 0},
       {"SMITH"},
       " SMITH \r\r",
       0},
      {"label: without a double break the label is shorter",
       {1, 0, 3, 0, 4},
       {"SMITH", "", "", "BOSTON"},
       "SMITH \rBOSTON \r",
       0},
      {"label: a blank last field of its line goes with its line break",
       {5, 6, 0, 3, 0, 0},
       {"", "", "MAIN ST", "", "ANN", ""},
       "ANN MAIN ST \r\r\r\r",
       0},
      {"label: a first line break writes an empty line and makes up nothing",
       {0, 1},
       {"SMITH"},
       "\rSMITH \r",
       0},
      {"label: a number right-aligned, then squeezed", {2, 0}, {"", "12.50"}, " 12.50 \r\r", 12.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramState& s = state();
    // One state serves all cases, so the entries of the case before must be cleared first.
    s.entryCount = 0;
    s.multiLine = false;
    for (int entry : c.entries) {
      s.addEntry(entry);
      // A single 0 anywhere makes the format a label; one without it is written on a single line.
      if (entry == 0) s.multiLine = true;
    }
    for (int f = 1; f <= s.fieldCount; ++f) {
      auto i = static_cast<std::size_t>(f);
      // Fields count from 1 and values from 0. Fields the case leaves out are set to blanks, which
      // also clears what the previous case stored.
      std::string value = i <= c.values.size() ? c.values[i - 1] : "";
      s.fieldValue(f) = fillToLength(value, s.fieldLength(f));
    }
    s.columnTotal(2) = 0;
    s.recordsPrinted = 0;
    RecordingDevice device;
    writeRecord(s, device);
    EXPECT_EQ(device.bytes, c.written);
    EXPECT_EQ(s.columnTotal(2), c.total);
    // A label of several lines still counts as one record.
    EXPECT_EQ(s.recordsPrinted, 1);
  }
}

}  // namespace
}  // namespace kartei::testing
