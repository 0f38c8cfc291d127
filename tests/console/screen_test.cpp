// How the screen takes characters and line ends, the directory listing and
// the failure report.
#include <gtest/gtest.h>

#include "console/device.h"
#include "console/failure_report.h"
#include "console/listing.h"
#include "platform/ground/failure.h"
#include "tests/console/dialogue.h"

namespace kartei::testing {
namespace {

// Each test places the cursor with moveTo, sends characters or calls a console function, and then
// reads back the cursor and the cells. Positions are pairs of row and column, both counted from 1.
class ScreenTest : public ConsoleTest {
 protected:
  Screen& screen() { return state().screen; }
};

// A line end from row 25 or from row 24 moves rows 1 to 24 up by one and leaves the cursor at row
// 24, column 1. TOP is lost by the first scroll, and SECOND gets from row 2 to row 1 by the
// second.
TEST_F(ScreenTest, LineEndOnTheLastTwoRowsScrollsTheUpperScreen) {
  screen().moveTo(1, 1);
  screen().putText("TOP");
  screen().moveTo(25, 1);
  screen().putText("PROMPT");
  screen().lineEnd();
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
  EXPECT_EQ(screenText(25), "PROMPT");  // row 25 never scrolls
  EXPECT_EQ(screenText(1), "");
  screen().moveTo(2, 1);
  screen().putText("SECOND");
  screen().moveTo(24, 1);
  screen().lineEnd();
  EXPECT_EQ(screenText(1), "SECOND");
  EXPECT_EQ(cursor(), std::make_pair(24, 1));
}

// The cursor moves on as soon as column 80 is written, without waiting for the next character. The
// line end that follows therefore counts from row 11 and leaves that row empty.
TEST_F(ScreenTest, WritingTheLastColumnMovesToTheNextRow) {
  screen().moveTo(10, 1);
  screen().putText(std::string(80, 'x'));
  EXPECT_EQ(cursor(), std::make_pair(11, 1));
  screen().lineEnd();
  EXPECT_EQ(cursor(), std::make_pair(12, 1));
}

TEST_F(ScreenTest, ControlCharacters) {
  screen().moveTo(3, 1);
  // Tab stops are eight columns apart: the tab after "ab" fills columns 3 to 8, and c lands in
  // column 9.
  screen().putText("ab\tc");
  EXPECT_EQ(screenText(3), "ab      c");
  screen().moveTo(4, 9);
  screen().putChar(9);
  EXPECT_EQ(cursor(), std::make_pair(4, 17)) << "a tab writes at least one blank";
  screen().putChar(7);
  EXPECT_EQ(takeBeeps(), 1);
  EXPECT_EQ(cursor(), std::make_pair(4, 17)) << "the beep writes nothing";
  screen().putChar(28);
  EXPECT_EQ(cursor(), std::make_pair(4, 18));
  screen().moveTo(5, 1);
  screen().putChar(29);
  EXPECT_EQ(cursor(), std::make_pair(4, 80)) << "left from column 1 goes to the row above";
  screen().moveTo(1, 1);
  screen().putChar(29);
  EXPECT_EQ(cursor(), std::make_pair(1, 1)) << "not beyond row 1, column 1";
  screen().putChar(17);
  EXPECT_EQ(cell(1, 1).code, 17) << "other control characters show their glyphs";
  // The row comes back as UTF-8, in which this one glyph takes three bytes, hence substr(0, 3) for
  // a single cell.
  EXPECT_EQ(screenRow(1).substr(0, 3), "\u25C4");
  screen().putChar(13);
  EXPECT_EQ(cursor(), std::make_pair(2, 1));
  screen().putChar(10);
  EXPECT_EQ(cursor(), std::make_pair(3, 1));
  screen().putChar(12);
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  EXPECT_EQ(screenText(3), "");
}

// An item that would run past column 80 starts on the next row instead of being split. The 7
// prints as three characters, " 7 ", which from column 79 would need column 81. Thirty letters
// from column 54 would end at 83 and so move down, but from column 14 they end at 43 and stay.
TEST_F(ScreenTest, FitRuleOnTheScreen) {
  screen().moveTo(1, 1);
  writeItem(screen(), 7);
  EXPECT_EQ(cursor(), std::make_pair(1, 4));
  screen().moveTo(2, 79);
  writeItem(screen(), 7);
  EXPECT_EQ(cursor(), std::make_pair(3, 4)) << "the printed integer starts on the next row";
  screen().moveTo(5, 54);
  writeItem(screen(), std::string(30, 'a'));
  EXPECT_EQ(cursor(), std::make_pair(6, 31));
  screen().moveTo(8, 14);
  writeItem(screen(), std::string(30, 'a'));
  EXPECT_EQ(cursor(), std::make_pair(8, 44));
}

// An entry is the name filled to eight characters, then the point and extension, or four blanks
// without one, and one blank between entries: 13 columns each. The file written as ab.hdr is
// matched and shown in capitals.
TEST_F(ScreenTest, ListingShowsTwelveCharacterEntriesInNameOrder) {
  writeFile("STOCK.HDR", "");
  writeFile("ab.hdr", "");
  writeFile("README", "");
  writeFile("notes.txt", "");
  screen().moveTo(7, 1);
  listDirectory(state(), "C:*.HDR");
  EXPECT_EQ(screenRow(7).substr(0, 26), "AB      .HDR STOCK   .HDR ");
  EXPECT_EQ(cursor(), std::make_pair(8, 1));
  screen().clear();
  listDirectory(state(), "C:README");
  EXPECT_EQ(screenRow(1).substr(0, 13), "README       ");
}

// Six entries take 78 of the 80 columns, so the seventh starts a new row. Blanking the extensions
// leaves the names in their columns, with B still in column 14.
TEST_F(ScreenTest, ListingWrapsAfterSixEntriesAndBlanksExtensionsOfFiveRows) {
  for (char c = 'A'; c <= 'H'; ++c) writeFile(std::string(1, c) + ".HDR", "");
  screen().moveTo(7, 1);
  listDirectory(state(), "C:*.HDR");
  EXPECT_EQ(screenText(7),
            "A       .HDR B       .HDR C       .HDR D       .HDR E       .HDR F       .HDR");
  EXPECT_EQ(screenText(8), "G       .HDR H       .HDR");
  blankListedExtensions(state());
  EXPECT_EQ(screenText(7), "A            B            C            D            E            F");
  EXPECT_EQ(screenText(8), "G            H");
}

TEST_F(ScreenTest, ListingWithoutMatchWritesNothing) {
  screen().moveTo(7, 1);
  EXPECT_EQ(failureOf([&] { listDirectory(state(), "C:*.HDR"); }), FailureKind::FileNotFound);
  EXPECT_EQ(cursor(), std::make_pair(7, 1));
}

// The report starts on a row of its own because the cursor stood at column 5, and it leaves the
// cursor two rows below the message. The line number is wherever this call stands in the source,
// so the test asks only that it be positive.
TEST_F(ScreenTest, FailureReportShowsMessageAndPlace) {
  screen().moveTo(3, 5);
  reportFailure(state(),
                Failure(FailureKind::DiskFull, "Disk full", std::source_location::current()));
  EXPECT_EQ(screenText(4).substr(0, 18), "Disk full in line ");
  EXPECT_GT(std::stoi(screenText(4).substr(18)), 0);
  EXPECT_EQ(cursor(), std::make_pair(6, 1));
}

// A kind is checked only if it has a row here, so a new one needs its own. Capitals count: "Disk
// full" but "Disk Write Protect".
TEST(FailureMessages, EveryKindHasTheSystemsMessage) {
  const std::pair<FailureKind, const char*> cases[] = {
      {FailureKind::Overflow, "Overflow"},
      {FailureKind::IllegalFunctionCall, "Illegal function call"},
      {FailureKind::OutOfStringSpace, "Out of string space"},
      {FailureKind::DeviceTimeout, "Device Timeout"},
      {FailureKind::DeviceFault, "Device Fault"},
      {FailureKind::OutOfPaper, "Out of Paper"},
      {FailureKind::FileNotFound, "File not found"},
      {FailureKind::InputPastEnd, "Input past end"},
      {FailureKind::BadRecordNumber, "Bad record number"},
      {FailureKind::BadFileName, "Bad file name"},
      {FailureKind::TooManyFiles, "Too many files"},
      {FailureKind::DiskFull, "Disk full"},
      {FailureKind::DiskWriteProtect, "Disk Write Protect"},
      {FailureKind::DiskNotReady, "Disk not Ready"},
      {FailureKind::DiskMediaError, "Disk Media Error"},
      {FailureKind::DeviceIOError, "Device I/O Error"},
      {FailureKind::Break, "Break"},
  };
  for (auto [kind, message] : cases) EXPECT_EQ(failureMessage(kind), message);
}

}  // namespace
}  // namespace kartei::testing
