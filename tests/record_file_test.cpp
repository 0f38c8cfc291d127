/*
 * Checks reading and writing of fixed-length records against the bytes left on disk. The fixture
 * points every path of the disk at one temporary directory, so a file opened as C:STOCK.DTA can be
 * inspected there directly. Record numbers count from 1, and the file grows in blocks of 128
 * bytes.
 */
#include "console/record_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/file_test_support.h"

namespace kartei {
namespace {

using testing::failureOf;

class RecordFileTest : public ::testing::Test {
 protected:
  // Declared before disk, whose initializer calls directory.path(): members are built in this
  // order.
  testing::TemporaryDirectory directory;
  Disk disk{{directory.path(), directory.path(), directory.path(), directory.path()},
            directory.path()};
};

TEST_F(RecordFileTest, OpeningCreatesAnEmptyFileInCapitals) {
  RecordFile file(disk, "C:stock.dta", 10);
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"STOCK.DTA"});
  EXPECT_EQ(directory.fileBytes("STOCK.DTA"), "");
}

TEST_F(RecordFileTest, ReadingPastTheEndGivesZeros) {
  RecordFile file(disk, "C:STOCK.DTA", 10);
  EXPECT_EQ(file.read(1), std::string(10, '\0'));
  EXPECT_EQ(file.read(500), std::string(10, '\0'));
}

TEST_F(RecordFileTest, TheFileGrowsInWholeBlocksOfZeros) {
  RecordFile file(disk, "C:STOCK.DTA", 10);
  file.write(3, "ABCDEFGHIJ");
  const std::string bytes = directory.fileBytes("STOCK.DTA");
  // Record 3 starts at byte (3 - 1) * 10 = 20, and 20 + 10 + 98 makes one block of 128.
  EXPECT_EQ(bytes, std::string(20, '\0') + "ABCDEFGHIJ" + std::string(98, '\0'));
  EXPECT_EQ(file.read(3), "ABCDEFGHIJ");

  file.write(13, "0123456789");  // bytes 120 to 129 cross into a second block
  EXPECT_EQ(directory.fileBytes("STOCK.DTA").size(), 256u);
  EXPECT_EQ(file.read(13), "0123456789");
}

TEST_F(RecordFileTest, ARecordPartlyPastTheEndIsFilledWithZeros) {
  directory.writeFile("STOCK.DTA", std::string(128, 'x'));
  RecordFile file(disk, "C:STOCK.DTA", 100);
  // Record 2 covers bytes 100 to 199, of which the file holds the first 28.
  EXPECT_EQ(file.read(2), std::string(28, 'x') + std::string(72, '\0'));
}

TEST_F(RecordFileTest, WritingKeepsTheOtherRecordsOfTheBlock) {
  {
    // The inner scope destroys this file object before the reopening, so the reads below depend on
    // what reached the disk.
    RecordFile file(disk, "C:STOCK.INX", 6);
    file.write(1, "AAAAAA");
    file.write(2, "BBBBBB");
    file.write(1, "CCCCCC");
  }
  RecordFile reopened(disk, "C:STOCK.INX", 6);
  EXPECT_EQ(reopened.read(1), "CCCCCC");
  EXPECT_EQ(reopened.read(2), "BBBBBB");
  EXPECT_EQ(directory.fileBytes("STOCK.INX").size(), 128u);
}

TEST_F(RecordFileTest, RecordNumbersBelowOneAreBad) {
  RecordFile file(disk, "C:STOCK.DTA", 10);
  for (int r : {0, -1}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(failureOf([&] { file.read(r); }), FailureKind::BadRecordNumber);
    EXPECT_EQ(failureOf([&] { file.write(r, "ABCDEFGHIJ"); }), FailureKind::BadRecordNumber);
  }
  // The refused writes must not have grown the file either.
  EXPECT_EQ(directory.fileBytes("STOCK.DTA"), "");
}

TEST_F(RecordFileTest, AWriteOfTheWrongLengthIsRefused) {
  RecordFile file(disk, "C:STOCK.DTA", 10);
  EXPECT_EQ(failureOf([&] { file.write(1, "SHORT"); }), FailureKind::IllegalFunctionCall);
  EXPECT_EQ(directory.fileBytes("STOCK.DTA"), "");
}

TEST(FillToLengthTest, FillsWithBlanksOrCuts) {
  struct Row {
    std::string text;
    int length;
    std::string field;
  };
  // A length of 0 gives an empty field, while a negative one is a failure, checked after the loop.
  const std::vector<Row> rows = {
      {"ABC", 5, "ABC  "}, {"ABCDEFG", 5, "ABCDE"}, {"ABCDE", 5, "ABCDE"}, {"", 3, "   "}, {"A", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " into " + std::to_string(row.length));
    EXPECT_EQ(fillToLength(row.text, row.length), row.field);
  }
  EXPECT_EQ(failureOf([] { fillToLength("A", -1); }), FailureKind::IllegalFunctionCall);
}

}  // namespace
}  // namespace kartei
