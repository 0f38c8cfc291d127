// The built program's --export to a workbook, read back with openpyxl (a
// reader that is no part of the writer) and compared cell by cell with the
// CSV export of the same database; and the writer's failures.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ground/failure.h"
#include "tests/app/program_binary.h"
#include "tests/app/record_database.h"
#include "tests/platform/ground/file_test_support.h"
#include "transfer/xlsx_workbook.h"

namespace kartei::testing {
namespace {

// Texts of code page 437 letters and signs, numbers of every form a number
// field holds, and texts that only look like numbers or formulas.
const TestLayout kLayout = {{"NAME", 12}, {"QTY#", 6}, {"CODE", 3}, {"PRICE#", 18}};
const std::vector<TestSlot> kSlots = {
    {{"M\x81ller", "12.50", "007", "1234567890123456"}, 1},
    {{"GONE", "1", "", ""}, 2, true},
    {{"\x8Erzte \xC4\xC5\x01", "-3", "=1+", "+4"}, 3},
    {{"", " 7", "", ".5"}, 4},
    {{"Espa\xA4"
      "a",
      "-0", "x", "1 000"},
     5},
    {{"Stra\xE1"
      "e",
      "", "", "12345678901234.5"},
     6},
};

class WorkbookExportTest : public RecordDatabaseTest {
 protected:
  WorkbookExportTest() : RecordDatabaseTest(DiskKind::SystemDirectory) {}
  void SetUp() override { writeDatabase(kLayout, kSlots); }

  ModeRun tool(const std::string& arguments) {
    return runMode(directory(), "--drive C=" + directory().string() + " " + arguments);
  }

  // What openpyxl reads of `book`, against the CSV export `csv`.
  std::string cellsOf(const std::string& book, const std::string& csv) {
    return outputOf("/usr/bin/python3 " +
                    quoted(std::string(KARTEI_SOURCE_DIR) + "/tests/workbook_cells.py") + " " +
                    quoted((directory() / book).string()) + " " +
                    quoted((directory() / csv).string()) + " 2>&1");
  }

  mode_t modeOf(const std::string& name) {
    struct stat status {};
    ::stat((directory() / name).c_str(), &status);
    return status.st_mode & 0777;
  }
};

TEST_F(WorkbookExportTest, EveryCellIsTheCsvExportsNumbersAsNumbers) {
  ModeRun run = tool("--export C:STOCK --to stock.csv");
  ASSERT_EQ(run.status, 0) << run.err;
  run = tool("--export C:STOCK --to stock.xlsx");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "C:STOCK: exported to stock.xlsx\n");
  EXPECT_EQ(run.err, "");
  // The values that are no plain number, or hold more digits than a
  // spreadsheet keeps, stay text; each column is as wide as its field or
  // its name.
  EXPECT_EQ(cellsOf("stock.xlsx", "stock.csv"),
            "sheets: STOCK\n"
            "header: NAME QTY# CODE PRICE# bold frozen at A2\n"
            "widths: 12 6 4 18\n"
            "numbers: B2=12.5 (0.00) B3=-3 (0) D3=4 (0) B4=7 (0) D4=0.5 (0.0) B5=0 (0) "
            "D6=12345678901234.5 (0.0)\n"
            "24 cells as in the CSV\n");
  // --format says it for a file of any name.
  run = tool("--export C:STOCK --to stock.sheet --format xlsx");
  ASSERT_EQ(run.status, 0) << run.err;
  // openpyxl goes by the extension.
  std::filesystem::rename(directory() / "stock.sheet", directory() / "sheet.xlsx");
  EXPECT_EQ(cellsOf("sheet.xlsx", "stock.csv"), cellsOf("stock.xlsx", "stock.csv"));
}

TEST_F(WorkbookExportTest, TheFileTakesThePlaceOfTheOldOneWhenCompleteWithTheUmask) {
  writeFile("book.xlsx", "keep me");
  ModeRun run = tool("--export C:STOCK --to book.xlsx");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kartei: File already exists\nkartei: book.xlsx is there already "
            "(--force replaces it)\n");
  EXPECT_EQ(fileBytes("book.xlsx"), "keep me");

  const mode_t umask = ::umask(027);
  run = tool("--export C:STOCK --to book.xlsx --force");
  ::umask(umask);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fileBytes("book.xlsx").substr(0, 2), "PK");  // a zip, as every workbook is
  EXPECT_EQ(modeOf("book.xlsx"), 0640u);
  EXPECT_EQ(namesIn(directory()),
            (std::vector<std::string>{"STOCK.DTA", "STOCK.HDR", "STOCK.INX", "book.xlsx"}));
}

// The library's own error line would name the path it writes; the failure
// names the file asked for, and the library prints nothing.
TEST(XlsxWorkbookTest, AFailureNamesTheFileAskedForAlone) {
  ::testing::internal::CaptureStderr();
  std::string detail;
  try {
    XlsxWorkbook book("/nonexistent/dir/.book.xlsx.new.1", "dir/book.xlsx", "STOCK");
    book.writeHeading(0, "NAME");
    book.close();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::DeviceIOError);
    detail = failure.detail();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(detail, "dir/book.xlsx: Error creating output xlsx file. Usually a permissions error.");
}

// One given up before its close (a failure on the way) writes nothing and
// leaves nothing behind.
TEST(XlsxWorkbookTest, OneGivenUpWritesNothing) {
  const TemporaryDirectory directory;
  {
    XlsxWorkbook book(directory.path() / "book.xlsx", "book.xlsx", "STOCK");
    book.writeHeading(0, "NAME");
    book.writeText(1, 0, "Smith");
    book.writeNumber(1, 1, 12.5, 2);
  }
  EXPECT_EQ(namesIn(directory.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kartei::testing
