// The report loop: printed and screen reports, pages, headings, totals,
// labels, Escape, and a printer that fails.
#include <gtest/gtest.h>

#include <cstdio>

#include "reports/report_output.h"
#include "tests/app/report_fixture.h"

namespace kartei::testing {
namespace {

const std::vector<TestField> kSalesFields = {{"NAME", 15}, {"AMOUNT#", 8}};
const std::string kNormalPrint = "\x1bN";
const std::string kFormFeed = "\x0c";

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Record i: NAMEii with the amount i.25.
std::vector<std::vector<std::string>> salesRecords(int count) {
  std::vector<std::vector<std::string>> records;
  for (int i = 1; i <= count; ++i)
    records.push_back({"NAME" + twoDigits(i), std::to_string(i) + ".25"});
  return records;
}

// The line of record i: the name in 15 columns, the amount right-aligned in 8.
std::string salesLine(int i) {
  std::string amount = std::to_string(i) + ".25";
  std::string name = "NAME" + twoDigits(i);
  // Each column is followed by one blank, which makes 15 + 1 + 8 + 1 = 25 columns, the width the
  // headings and page header count with.
  return name + blanks(15 - static_cast<int>(name.size())) + " " +
         blanks(8 - static_cast<int>(amount.size())) + amount + " ";
}

const std::string kHeading = "NAME" + blanks(11) + " " + "AMOUNT# " + " ";
const std::string kUnderline = std::string(15, '=') + " " + std::string(8, '=') + " ";

// Title SALES over a 25-column line: column 10, which `titleBlanks` reach
// from the column the line starts in. "Page" at column 17.
std::vector<std::string> printedHeader(int page, int titleBlanks) {
  // The four lines at the head of a page: title, date with page number, headings and underline.
  // The date text is 10 columns wide, so 6 blanks bring "Page" to column 17.
  return {blanks(titleBlanks) + "SALES",
          kTestDateText + blanks(6) + "Page " + std::to_string(page) + " ", kHeading, kUnderline};
}

// The "N" of kNormalPrint, before the first page's title, takes its first
// column: 8 blanks there, 9 on every later page.
std::vector<std::string> printedHeader(int page) { return printedHeader(page, page == 1 ? 8 : 9); }

std::vector<std::string> salesLines(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back(salesLine(i));
  return lines;
}

std::vector<std::string> totalsAndCount(const std::string& total, int printed, int seen) {
  // The name takes 10 columns and the amount is right-aligned in 13, so a total line with its last
  // blank is as long as the 24 dashes. For 4.50 that is 9 blanks before the amount.
  return {"", blanks(8) + "TOTALS:", std::string(24, '-'),
          "AMOUNT#   " + blanks(13 - static_cast<int>(total.size())) + total + " ",
          "Printed " + std::to_string(printed) + " of the " + std::to_string(seen) + " records."};
}

class ReportOutputTest : public ReportTest {
 protected:
  // Tests write their own records but share this format. The printer mode lives in the program
  // state, so a test that restarts has to set it again, while the format file stays.
  void SetUp() override {
    writeFormat("SALES", {1, 2});
    state().printerNormal = kNormalPrint;
  }
};

TEST_F(ReportOutputTest, PrintedReportFillsSheetsOf54Records) {
  // 62 slots, two of them free: 60 records seen.
  std::vector<std::vector<std::string>> live = salesRecords(60);
  // The index i moves on only at a live slot, so slot 11 holds record 10 and slot 62 record 60. A
  // free slot must neither print nor count as seen.
  std::vector<std::vector<std::string>> slots;
  for (int slot = 1, i = 0; slot <= 62; ++slot)
    slots.push_back(slot == 10 || slot == 40 ? std::vector<std::string>{"GONE", "1000"}
                                             : live[static_cast<std::size_t>(i++)]);
  writeDatabase(kSalesFields, slots, {10, 40});

  EXPECT_EQ(list("SALES\rP\rSALES\rA\r\r"), Ending::Returned);

  // Four header lines and 54 records make 58 lines a sheet; the other 6 records go on the second.
  // The mode string comes again before the totals, which add 1 to 60, 1830, and 60 times 0.25:
  // 1,845.00.
  std::string expected = kNormalPrint + printedLines(printedHeader(1)) +
                         printedLines(salesLines(1, 54)) + kFormFeed + "\r\n" +
                         printedLines(printedHeader(2)) + printedLines(salesLines(55, 60)) +
                         kNormalPrint + "\r\n" + printedLines(totalsAndCount("1,845.00", 60, 60));
  EXPECT_EQ(printerBytes(), expected);
}

TEST_F(ReportOutputTest, PrintableCharactersOfTheModeStringMoveTheFirstTitleLeft) {
  writeDatabase(kSalesFields, salesRecords(60));
  struct Case {
    std::string what;
    std::string mode;
    int titleBlanks;  // on the first page
  };
  // Blanks before the title are 9 less the number of printable characters in the mode string, but
  // at least 0: seven of them leave 2. The letters follow \033 and not \x1b because a hex escape
  // would take A to F as further digits.
  const std::vector<Case> cases = {
      {"control characters alone take no column", "\x12\x1b\x0f", 9},
      {"an escape and one letter", "\033E", 8},
      {"a code above 127 counts too", "\x1b\xe0", 8},
      {"a blank counts", " ", 8},
      {"seven printable characters", "\x1b(s16.6H", 2},
      {"the title's column reached already: no blank", "\033ABCDEFGHI", 0},
      {"past the title's column: still on the first line", "\033ABCDEFGHIJKL", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((directory() / "LPT1.PRN").c_str());
    restart();
    state().printerNormal = c.mode;
    EXPECT_EQ(list("SALES\rP\rSALES\rA\r\r"), Ending::Returned);
    EXPECT_EQ(printerBytes(), c.mode + printedLines(printedHeader(1, c.titleBlanks)) +
                                  printedLines(salesLines(1, 54)) + kFormFeed + "\r\n" +
                                  printedLines(printedHeader(2, 9)) +
                                  printedLines(salesLines(55, 60)) + c.mode + "\r\n" +
                                  printedLines(totalsAndCount("1,845.00", 60, 60)));
  }
}

TEST_F(ReportOutputTest, StoredValuesNoSingleHoldsArePrintedAndLeftOutOfTheTotals) {
  // A value an older file may hold: read, but beyond every single.
  writeDatabase(kSalesFields, {{"NAME01", "1.25"}, {"SINGLE", "5E38"}, {"NAME03", "3.25"}});
  const std::string oddLine = "SINGLE" + blanks(9) + "     5E38 ";
  EXPECT_EQ(list("SALES\rP\rSALES\rA\r\r"), Ending::Returned);
  EXPECT_EQ(printerBytes(), kNormalPrint + printedLines(printedHeader(1)) +
                                printedLines({salesLine(1), oddLine, salesLine(3)}) + kNormalPrint +
                                "\r\n" + printedLines(totalsAndCount("4.50", 3, 3)));

  // It meets no numeric comparison, not even "<>".
  for (const std::string op : {">", "<>"}) {
    SCOPED_TRACE(op);
    std::remove((directory() / "LPT1.PRN").c_str());
    restart();
    state().printerNormal = kNormalPrint;
    // Both operators would take the other two amounts against 0. The odd record still counts among
    // the 3 seen, so the last line reads 2 of 3.
    EXPECT_EQ(list("SALES\rP\rSALES\rS\rAMOUNT#\r" + op + "\r0\r\r"), Ending::Returned);
    EXPECT_EQ(printerBytes(), kNormalPrint + printedLines(printedHeader(1)) +
                                  printedLines({salesLine(1), salesLine(3)}) + kNormalPrint +
                                  "\r\n" + printedLines(totalsAndCount("4.50", 2, 3)));
  }
}

// A stored value too large to read, which no one can type: the report that
// meets it, in a column or in its selection, ends as "Overflow".
TEST_F(ReportOutputTest, StoredValuesTooLargeToReadEndTheReport) {
  // Two records carry a value too large to read: 1E39 in AMOUNT# and &H10000, 17 bits, in COUNT#.
  // The two formats below list different fields, so a case can meet one of them without the other.
  writeDatabase({{"NAME", 15}, {"AMOUNT#", 8}, {"COUNT#", 8}},
                {{"NAME01", "1.25", "1"}, {"HUGE", "1E39", "2"}, {"WIDE", "2", "&H10000"}});
  writeFormat("NAMES", {1});
  writeFormat("COUNTS", {1, 3});
  struct Case {
    std::string what;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"an exponent above 38 in a column", "SALES\rS\rA\r"},
      {"more than 16 bits after & in a column", "COUNTS\rS\rA\r"},
      {"in a column of a printed report", "SALES\rP\rSALES\rA\r\r"},
      {"in the field of the selection, not in the format", "NAMES\rS\rS\rAMOUNT#\r>\r0\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    EXPECT_EQ(list(c.keys), Ending::Failed);
    EXPECT_EQ(lastFailure(), "Overflow");
  }
  // A column that reads its value stays quiet: 1E38 is a number.
  writeDatabase(kSalesFields, {{"NAME01", "1E38"}});
  // 1E38 is still below the largest single, about 3.4E38.
  restart();
  EXPECT_EQ(list("SALES\rS\rA\r\r"), Ending::Returned);
}

TEST_F(ReportOutputTest, PrintedReportWithSelection) {
  writeDatabase(kSalesFields, salesRecords(60));
  // An unknown field and the operator >= are asked again.
  EXPECT_EQ(list("SALES\rP\rSALES\rS\rAMOUNT\rAMOUNT#\r>=\r>\r30\r\r"), Ending::Returned);
  // 30.25 is above 30, so record 30 is the first of 31. The sum is 31 times 45, 1395, and 31 times
  // 0.25: 1,402.75. Records refused by the selection count as seen, hence 31 of 60.
  std::string expected = kNormalPrint + printedLines(printedHeader(1)) +
                         printedLines(salesLines(30, 60)) + kNormalPrint + "\r\n" +
                         printedLines(totalsAndCount("1,402.75", 31, 60));
  EXPECT_EQ(printerBytes(), expected);
}

TEST_F(ReportOutputTest, PrintedLabelsMakeUpADroppedLine) {
  writeDatabase({{"NAME", 15}, {"STREET", 12}, {"CITY", 10}},
                {{"JOHN   SMITH", "MAIN ST", "BOSTON"}, {"ANN JONES", "", "SALEM"}});
  // The zeros are line breaks; four of them make 5 lines a label, the last two blank as spacing.
  writeFormat("LABEL", {1, 0, 2, 0, 3, 0, 0});
  // No title is asked for labels.
  EXPECT_EQ(list("LABEL\rP\rA\r\r"), Ending::Returned);
  // The run of blanks in the first name shrinks to one. ANN JONES has no street, so that line is
  // dropped and a blank one added at the end: both labels stay 5 lines long and the next label
  // starts in its place on the sheet.
  std::string expected = kNormalPrint +
                         printedLines({"JOHN SMITH ", "MAIN ST ", "BOSTON ", "", ""}) +
                         printedLines({"ANN JONES ", "SALEM ", "", "", ""}) + kNormalPrint + "\r\n";
  EXPECT_EQ(printerBytes(), expected);
}

TEST_F(ReportOutputTest, EscapeStopsAPrintedReportAtOnce) {
  writeDatabase(kSalesFields, salesRecords(5));
  // The x seen at the first slot is thrown away; Escape is seen at the third.
  EXPECT_EQ(list("SALES\rP\rSALES\rA\r\r{POLL 1}x{POLL 2}{ESC}"), Ending::Returned);
  EXPECT_EQ(printerBytes(),
            kNormalPrint + printedLines(printedHeader(1)) + printedLines(salesLines(1, 2)));
}

TEST_F(ReportOutputTest, EmptyDatabasePrintsOnlyTheModeString) {
  writeDatabase(kSalesFields, {});
  // "Line up printer." is not asked.
  EXPECT_EQ(list("SALES\rP\rSALES\rA\r"), Ending::Returned);
  EXPECT_EQ(printerBytes(), kNormalPrint);
}

TEST_F(ReportOutputTest, ScreenReportPausesAfter19Records) {
  writeDatabase(kSalesFields, salesRecords(19));
  // Rows 1 and 2 stay blank, 3 and 4 hold the headings, and 19 records fill rows 5 to 23. The
  // pause then waits on row 25, where the keys run out.
  EXPECT_EQ(list("SALES\rS\rA\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), "");
  EXPECT_EQ(screenText(2), "");
  EXPECT_EQ(screenRow(3).substr(0, 25), kHeading);
  EXPECT_EQ(screenRow(4).substr(0, 25), kUnderline);
  for (int i = 1; i <= 19; ++i) EXPECT_EQ(screenRow(i + 4).substr(0, 25), salesLine(i)) << i;
  EXPECT_EQ(screenText(24), "");
  EXPECT_EQ(screenText(25), " Press (ENTER):_");

  // After Enter the second page holds the headings and the totals.
  restart();
  EXPECT_EQ(list("SALES\rS\rA\r\r"), Ending::KeysRanOut);
  for (int row = 1; row <= 16; ++row) EXPECT_EQ(screenText(row), "") << row;
  EXPECT_EQ(screenRow(17).substr(0, 25), kHeading);
  EXPECT_EQ(screenRow(18).substr(0, 25), kUnderline);
  // 1 to 19 make 190, and 19 times 0.25 is 4.75. The five lines of this list stand on rows 19 to
  // 23, hence row - 19 as the index.
  std::vector<std::string> totals = totalsAndCount("194.75", 19, 19);
  for (int row = 19; row <= 23; ++row) {
    std::string line = totals[static_cast<std::size_t>(row - 19)];
    EXPECT_EQ(screenRow(row).substr(0, line.size()), line) << row;
  }
  EXPECT_EQ(screenText(24), "");
  EXPECT_EQ(screenText(25), " Press (ENTER):_");
}

TEST_F(ReportOutputTest, ScreenLabelsScrollWithoutPause) {
  std::vector<std::vector<std::string>> records;
  for (int i = 1; i <= 10; ++i) records.push_back({"NAME" + twoDigits(i), "CITY" + twoDigits(i)});
  writeDatabase({{"NAME", 15}, {"CITY", 10}}, records);
  writeFormat("LABEL", {1, 0, 2, 0, 0});
  // Four lines a label, 40 in all, written from row 1: the last 24 stay.
  EXPECT_EQ(list("LABEL\rS\rA\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), "CITY05");
  EXPECT_EQ(screenText(2), "");
  EXPECT_EQ(screenText(3), "");
  EXPECT_EQ(screenText(4), "NAME06");
  EXPECT_EQ(screenText(20), "NAME10");
  EXPECT_EQ(screenText(21), "CITY10");
  EXPECT_EQ(screenText(24), "");
  EXPECT_EQ(screenText(25), " Press (ENTER):_");
}

TEST_F(ReportOutputTest, TotalsPastThePageGoOnAfterAFormFeed) {
  writeDatabase({{"A#", 1}}, {{"5"}});
  // The one-column field is listed 20 times, and its 5 is added to the field's total at every
  // entry, so 20 times 5 gives the 100.00.
  writeFormat("MANY", std::vector<int>(20, 1));
  EXPECT_EQ(list("MANY\rS\rA\r"), Ending::KeysRanOut);
  // Sixteen total lines fill the page; the form feed clears the screen and
  // the last four follow from row 2, each showing the one total.
  EXPECT_EQ(screenText(1), "");
  for (int row = 2; row <= 5; ++row)
    EXPECT_EQ(screenText(row), "A#" + blanks(15) + "100.00") << row;
  EXPECT_EQ(screenText(6), "Printed 1 of the 1 records.");
  EXPECT_EQ(screenText(7), "");
}

TEST_F(ReportOutputTest, PrinterThatCannotBeOpenedEndsTheProgram) {
  writeDatabase(kSalesFields, salesRecords(3));
  // A directory of that name cannot be opened as a file for writing, so the run fails as soon as
  // the printer is chosen.
  std::filesystem::create_directory(directory() / "LPT1.PRN");
  EXPECT_EQ(list("SALES\rP\r"), Ending::Failed);
  EXPECT_EQ(lastFailure(), "Device Fault");
}

TEST_F(ReportOutputTest, PrinterOutOfPaperEndsTheProgram) {
  writeDatabase(kSalesFields, salesRecords(3));
  usePrinter("/dev/full");
  // /dev/full refuses written bytes as a full disk would. Without a mode string nothing is sent
  // before the title line.
  state().printerNormal.clear();
  // The first bytes go out with the first page's title line.
  EXPECT_EQ(list("SALES\rP\rSALES\rA\r\r"), Ending::Failed);
  EXPECT_EQ(lastFailure(), "Out of Paper");
}

// The page header's columns, written to a recording device.
TEST_F(ReportOutputTest, PageHeaderCentresTheTitleAndPlacesThePage) {
  setLayout({{"NAME", 15}, {"AMOUNT#", 8}, {"X", 9}, {"LONGNAME", 5}});
  struct Case {
    std::string what;
    std::vector<int> entries;
    std::string title;
    std::vector<std::string> lines;
  };
  // The title column is half of what the line has left beside the title: (25 - 5) / 2 = 10, and
  // (25 - 4) / 2 = 10.5, which goes up to 11. "Page" stands at column 17 for 25 columns and at 13
  // for both 10 and 6, so that it clears the date.
  const std::vector<Case> cases = {
      {"title SALES over 25 columns: column 10",
       {1, 2},
       "SALES",
       {blanks(9) + "SALES", kTestDateText + blanks(6) + "Page 1 ", kHeading, kUnderline}},
      {"a 4-character title: 10.5 rounds to column 11",
       {1, 2},
       "ABCD",
       {blanks(10) + "ABCD", kTestDateText + blanks(6) + "Page 1 ", kHeading, kUnderline}},
      {"10 columns: the page column is 13",
       {3},
       "",
       {blanks(4), kTestDateText + blanks(2) + "Page 1 ", "X" + blanks(8) + " ", "========= "}},
      {"a title wider than the line starts in column 1",
       {3},
       "A VERY LONG TITLE",
       {"A VERY LONG TITLE", kTestDateText + blanks(2) + "Page 1 ", "X" + blanks(8) + " ",
        "========= "}},
      {"a name longer than its field is cut",
       {4},
       "",
       {blanks(2), kTestDateText + blanks(2) + "Page 1 ", "LONGN ", "===== "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramState& s = state();
    s.reportDevice = kPrinterDevice;
    s.pageNumber = 1;
    s.reportTitle = c.title;
    // The cases share one state, so entries and counter are emptied first. The counter then grows
    // by length and blank as in composing: {1, 2} gives 16 + 9 = 25.
    s.entryCount = 0;
    s.columnCounter = 0;
    for (int field : c.entries) {
      s.addEntry(field);
      s.columnCounter += s.fieldLength(field) + 1;
    }
    RecordingDevice device;
    startPage(s, device);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\r";
    EXPECT_EQ(device.bytes, expected);
    EXPECT_EQ(s.lineCount, 5);
    EXPECT_EQ(s.pageNumber, 2);
  }
}

TEST_F(ReportOutputTest, TotalsSectionAndCountLine) {
  setLayout({{"NAME", 15}, {"QUANTITYSUM#", 8}});
  struct Case {
    std::string what;
    std::vector<int> entries;
    std::string totalLines;
  };
  // The minus follows the amount and takes the place of the line's last blank: 9 blanks and 5.00
  // fill the 13 columns.
  const std::vector<Case> cases = {
      {"a negative total, its name cut to 10", {1, 2}, "QUANTITYSU" + blanks(9) + "5.00-\r"},
      {"no numeric field: no total line", {1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramState& s = state();
    s.entryCount = 0;
    for (int field : c.entries) s.addEntry(field);
    // Set for field 2 in both cases. The second lists field 1 alone, so this total must not show.
    s.columnTotal(2) = -5;
    s.recordsPrinted = 3;
    s.recordsSeen = 12;
    s.lineCount = 10;
    s.pageLength = 58;
    RecordingDevice device;
    writeTotals(s, device);
    EXPECT_EQ(device.bytes, "\r" + blanks(8) + "TOTALS:\r" + std::string(24, '-') + "\r" +
                                c.totalLines + "Printed 3 of the 12 records.\r");
  }
}

}  // namespace
}  // namespace kartei::testing
