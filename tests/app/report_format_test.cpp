// Report formats: listing, loading, composing and saving .RPT files, and the
// questions of the device and the title.
#include <gtest/gtest.h>

#include "tests/app/report_fixture.h"

namespace kartei::testing {
namespace {

// A listed field takes its length and one blank, so NAME counts 16 columns, CITY 11, AMOUNT# 9 and
// ZIP 6. The counters expected below are sums of these.
const std::vector<TestField> kShopFields = {{"NAME", 15}, {"CITY", 10}, {"AMOUNT#", 8}, {"ZIP", 5}};

const std::string kNormalPrint = "\x1bN";
const std::string kCondensedPrint = "\x0f";

std::string underscores(int n) { return std::string(static_cast<std::size_t>(n), '_'); }
std::string fieldToList(int column) {
  return "Column= " + std::to_string(column) + ". Field to List:" + underscores(12);
}
const std::string kDeviceQuestion = "List on Printer or Screen (P or S):_";

class ReportFormatTest : public ReportTest {
 protected:
  // No records are needed: these tests stop at the questions before the report or run into an
  // empty database. The files outlast a restart, so one call serves the tests that restart.
  void SetUp() override { writeDatabase(kShopFields, {}); }
};

TEST_F(ReportFormatTest, WithoutSavedFormatsComposingStartsAtOnce) {
  // With no .RPT file on the disk there is nothing to choose from, so the first question is
  // already the one for a field.
  EXPECT_EQ(list(""), Ending::KeysRanOut);
  EXPECT_EQ(screenText(3), "NAME");
  EXPECT_EQ(screenText(4), "CITY");
  EXPECT_EQ(screenText(6), "ZIP");
  EXPECT_EQ(screenText(25), fieldToList(0));
}

TEST_F(ReportFormatTest, ComposingCountsColumnsAndMarksEachChosenField) {
  EXPECT_EQ(list("NAME\rAMOUNT#\r"), Ending::KeysRanOut);
  // 16 for NAME and 9 for AMOUNT#.
  EXPECT_EQ(screenText(25), fieldToList(25));
  // The marker (the left-pointing triangle, code 17) and the entry's number at column 19.
  EXPECT_EQ(codes(3, 1, 22), "NAME" + blanks(14) + "\x11 1 ");
  EXPECT_EQ(codes(5, 1, 22), "AMOUNT#" + blanks(11) + "\x11 2 ");

  restart();
  EXPECT_EQ(list("NAME\rAMOUNT#\rNAME\r"), Ending::KeysRanOut);
  // 25 and another 16 for the second NAME; its marker changes from 1 to 3, the entry last added.
  EXPECT_EQ(screenText(25), fieldToList(41));
  EXPECT_EQ(codes(3, 19, 4), "\x11 3 ") << "a field chosen again shows its newer entry";
}

TEST_F(ReportFormatTest, LineBreakStartsTheCounterAgain) {
  EXPECT_EQ(list("/\rZIP\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), fieldToList(6));
  EXPECT_TRUE(state().multiLine);
  EXPECT_EQ(state().entryCount, 2);
  // A line break is an entry of its own, stored as field 0, so real fields count from 1 and ZIP is
  // 4.
  EXPECT_EQ(state().entryField(1), 0);
  EXPECT_EQ(state().entryField(2), 4);
}

TEST_F(ReportFormatTest, UnknownFieldIsSaidAndAskedAgain) {
  EXPECT_EQ(list("name\r"), Ending::KeysRanOut) << "names are compared with their case";
  EXPECT_EQ(screenText(25), "FIELD UNKNOWN. Press (ENTER):_");
  restart();
  // The second Enter answers the message. The counter is still 0 and no entry was made.
  EXPECT_EQ(list("name\r\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), fieldToList(0));
  EXPECT_EQ(state().entryCount, 0);
}

TEST_F(ReportFormatTest, SavedFormatHoldsOnePrintedIntegerALine) {
  EXPECT_EQ(list("NAME\rAMOUNT#\r/\rCITY\r\rY\rsales\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), kDeviceQuestion);
  const std::string fieldOneThreeBreakTwo =
      "\x20\x31\x20\x0d\x0a\x20\x33\x20\x0d\x0a\x20\x30\x20\x0d\x0a\x20\x32\x20\x0d\x0a\x1a";
  // Four entries of 5 bytes, blank, digit, blank and line end, make the first 20 bytes. The 21st,
  // 0x1a, ends the text; the line below checks it literally, without the help of textFileBytes.
  EXPECT_EQ(fileBytes("SALES.RPT"), textFileBytes(fieldOneThreeBreakTwo.substr(0, 20)));
  EXPECT_EQ(fileBytes("SALES.RPT").substr(0, 21), fieldOneThreeBreakTwo);
}

TEST_F(ReportFormatTest, EmptyFormatIsSavedAndWritesNoReport) {
  state().printerNormal = kNormalPrint;
  // No selection is asked and nothing is printed but the mode string.
  EXPECT_EQ(list("\rY\rEMPTY\rP\r\r"), Ending::Returned);
  // Enter at the first field question ends a format of no entries, which can still be saved and
  // chosen for printing.
  EXPECT_EQ(fileBytes("EMPTY.RPT"), textFileBytes(""));
  EXPECT_EQ(printerBytes(), kNormalPrint);
}

TEST_F(ReportFormatTest, ComposingEndsAtTheEntryLimitOfTheScreen) {
  struct Case {
    int width;
    int maxEntries;
  };
  for (Case c : {Case{80, 42}, Case{40, 22}}) {
    SCOPED_TRACE("screen of " + std::to_string(c.width) + " columns");
    restart();
    state().screenWidth = c.width;
    state().halfWidth = c.width / 2;
    state().screen.setWidth(c.width);
    std::string breaks;
    // One break fewer than the limit: 41 on 80 columns and 21 on 40. The composing question must
    // still be there; one more break then ends it without an empty answer.
    for (int i = 1; i < c.maxEntries; ++i) breaks += "/\r";
    EXPECT_EQ(list(breaks), Ending::KeysRanOut);
    EXPECT_EQ(screenText(25), fieldToList(0));
    // No restart in between: composing must begin again from no entries, or the old ones would
    // count towards the limit.
    EXPECT_EQ(list(breaks + "/\r"), Ending::KeysRanOut);
    EXPECT_EQ(screenText(25), "Save this report format?_");
    EXPECT_EQ(state().entryCount, c.maxEntries);
  }
}

TEST_F(ReportFormatTest, SavedFormatsAreListedFromRow11WithoutExtension) {
  writeFormat("SALES", {1, 2, 0, 4});
  writeFormat("ACME", {1});
  EXPECT_EQ(list(""), Ending::KeysRanOut);
  // Names stand 13 columns apart, 4 letters and 9 blanks here, and ACME comes first although SALES
  // was written first.
  EXPECT_EQ(screenText(11), "ACME" + blanks(9) + "SALES");
  EXPECT_EQ(screenText(25), "Which format, or Press (ENTER):" + underscores(8));
}

TEST_F(ReportFormatTest, LoadedFormatIsShownFromRow10) {
  writeFormat("SALES", {1, 2, 0, 4});
  EXPECT_EQ(list("sales\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenRow(10).substr(0, 12), "NAME CITY / ");
  EXPECT_EQ(screenRow(11).substr(0, 5), "ZIP  ");
  EXPECT_EQ(screenText(25), kDeviceQuestion);
  EXPECT_EQ(state().entryCount, 4);
  EXPECT_TRUE(state().multiLine);
  EXPECT_EQ(state().columnCounter, 6) << "the width of the last line";
}

TEST_F(ReportFormatTest, NumbersOfAFormatFileMayBeSeparatedByBlanks) {
  struct Case {
    std::string what;
    std::string contents;
  };
  const std::vector<Case> cases = {
      {"blanks between the numbers of one line", "1 3 0 2\r\n"},
      {"blanks and a comma on two lines", " 1 3\r\n 0 , 2 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    writeFile("SPACED.RPT", textFileBytes(c.contents));
    EXPECT_EQ(list("SPACED\r"), Ending::KeysRanOut);
    EXPECT_EQ(screenText(25), kDeviceQuestion);
    ASSERT_EQ(state().entryCount, 4);
    const std::vector<int> entries = {state().entryField(1), state().entryField(2),
                                      state().entryField(3), state().entryField(4)};
    EXPECT_EQ(entries, (std::vector<int>{1, 3, 0, 2}));
  }
}

TEST_F(ReportFormatTest, FormatFileThatIsNoFormatOfTheLayoutLeadsToComposing) {
  std::string fortyTwo;
  // Fields 4 and 0 in turn make 42 entries, as many as composing allows on 80 columns; field 4 is
  // the last of the layout.
  for (int i = 0; i < 42; ++i) fortyTwo += i % 2 == 0 ? " 4 \r\n" : " 0 \r\n";
  struct Case {
    std::string what;
    std::string contents;  // empty: no file at all
    bool loads;
  };
  const std::vector<Case> cases = {
      {"42 entries, the highest field and line breaks", fortyTwo, true},
      {"no file of that name", "", false},
      {"43 entries", fortyTwo + " 1 \r\n", false},
      {"a field the layout does not have", " 1 \r\n 5 \r\n", false},
      {"a negative number", "-1 \r\n", false},
      {"a fraction", " 1.5 \r\n", false},
      {"a letter after the digits", " 1A \r\n", false},
      {"a letter after a blank", " 1 A\r\n", false},
      {"an empty line", " 1 \r\n\r\n", false},
      {"a line break before the fault", " 0 \r\n 9 \r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    removeFile("BAD.RPT");
    // Another format must exist, or the program would go straight to composing and take BAD for a
    // field name.
    writeFormat("OTHER", {1});
    if (!c.contents.empty()) writeFile("BAD.RPT", textFileBytes(c.contents));
    EXPECT_EQ(list("BAD\r"), Ending::KeysRanOut);
    if (c.loads) {
      EXPECT_EQ(screenText(25), kDeviceQuestion);
      EXPECT_EQ(state().entryCount, 42);
    } else {
      EXPECT_EQ(screenText(25), fieldToList(0));
      EXPECT_EQ(screenText(3), "NAME");
      EXPECT_EQ(state().entryCount, 0);
      // A 0 read before the bad number must not leave the format multi-line.
      EXPECT_FALSE(state().multiLine);
    }
  }
}

TEST_F(ReportFormatTest, PrintedSingleLineReportAsksItsTitleOnRow24) {
  writeFormat("F", {1});
  EXPECT_EQ(list("F\rP\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(24), "Title of Report:");
  EXPECT_EQ(screenText(25), underscores(39));
  restart();
  EXPECT_EQ(list("F\rP\rSales Report\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "List All records or Selected (A or S):_");
  EXPECT_EQ(state().reportTitle, "Sales Report");
}

TEST_F(ReportFormatTest, PrinterModeFollowsTheWidthOfTheLastLine) {
  // With the blank after the field a line is 80 or 81 columns wide, the two sides of the change to
  // condensed print.
  writeDatabase({{"W79", 79}, {"W80", 80}}, {});
  struct Case {
    std::string what;
    std::vector<int> entries;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {"80 columns", {1}, kNormalPrint},
      {"81 columns", {2}, kCondensedPrint},
      {"a last line break leaves 0 columns and asks no title", {2, 0}, kNormalPrint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    state().printerNormal = kNormalPrint;
    state().printerCondensed = kCondensedPrint;
    // Leaves printerBytes with the output of this case alone.
    removeFile("LPT1.PRN");
    writeFormat("F", c.entries);
    // A multi-line format asks no title; a TITLE typed there would answer the question of the
    // selection.
    bool singleLine = c.entries.back() != 0;
    // The database has no record: after the selection nothing is asked or printed.
    EXPECT_EQ(list("F\rP\r" + std::string(singleLine ? "TITLE\r" : "") + "A\r"), Ending::Returned);
    EXPECT_EQ(printerBytes(), c.mode);
  }
}

}  // namespace
}  // namespace kartei::testing
