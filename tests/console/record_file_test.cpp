/*
 * Checks files of fixed-length records, numbered from 1, and passes that read them in larger
 * pieces. The tests go through RecordFile or RecordPass and then compare the raw bytes in the
 * temporary directory, so they fix the layout on disk as well as the answers. Record r starts at
 * byte (r - 1) times the record length, the file grows in blocks of 128 bytes, and what lies past
 * its end reads as zeros. A pass must give the same records as single reads, and its writes must
 * reach the file at once.
 */
#include "console/record_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

using testing::failureOf;

class RecordFileTest : public ::testing::Test {
 protected:
  // Declared before the disk, which is built on its path and is destroyed first.
  testing::TemporaryDirectory directory;
  Disk disk = testing::diskIn(posixFileSystem(), directory.path());
};

TEST_F(RecordFileTest, OpeningCreatesAnEmptyFileInCapitals) {
  // The drive letter is no part of the name on disk, and opening alone writes no bytes.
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
  // Record 3 starts at byte 2 × 10 = 20. With its 10 bytes that makes 30, and 98 zeros fill the
  // block to 128.
  EXPECT_EQ(bytes, std::string(20, '\0') + "ABCDEFGHIJ" + std::string(98, '\0'));
  EXPECT_EQ(file.read(3), "ABCDEFGHIJ");

  file.write(13, "0123456789");  // bytes 120 to 129 cross into a second block
  EXPECT_EQ(directory.fileBytes("STOCK.DTA").size(), 256u);
  EXPECT_EQ(file.read(13), "0123456789");
}

TEST_F(RecordFileTest, ARecordPartlyPastTheEndIsFilledWithZeros) {
  directory.writeFile("STOCK.DTA", std::string(128, 'x'));
  RecordFile file(disk, "C:STOCK.DTA", 100);
  // Record 2 covers bytes 100 to 199. The file ends at 128, so 28 bytes come from it and 72 are
  // zeros.
  EXPECT_EQ(file.read(2), std::string(28, 'x') + std::string(72, '\0'));
}

TEST_F(RecordFileTest, WritingKeepsTheOtherRecordsOfTheBlock) {
  {
    // The inner block destroys this object before the file is opened again, so the reads below
    // cannot be answered from what it held.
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
  // The refused writes must not have made the file grow, not even by a block of zeros.
  EXPECT_EQ(directory.fileBytes("STOCK.DTA"), "");
}

TEST_F(RecordFileTest, AWriteOfTheWrongLengthIsRefused) {
  RecordFile file(disk, "C:STOCK.DTA", 10);
  EXPECT_EQ(failureOf([&] { file.write(1, "SHORT"); }), FailureKind::IllegalFunctionCall);
  EXPECT_EQ(directory.fileBytes("STOCK.DTA"), "");
}

// A file of kRecords records of 100 bytes, each its number in digits and
// letters, so that no two records are alike; pieces of a pass hold 655.
class RecordPassTest : public RecordFileTest {
 protected:
  // At 655 records a piece, 2000 records make three whole pieces and a part of a fourth, so a pass
  // has to change pieces.
  static constexpr int kRecords = 2000;
  // The number in front makes the text unique, and the letters shift with r. Record 5 begins with
  // 5: and goes on with H, as (5 + 2) % 26 = 7.
  static std::string recordText(int r) {
    std::string text = std::to_string(r) + ":";
    for (int i = static_cast<int>(text.size()); i < 100; ++i)
      text += static_cast<char>('A' + (r + i) % 26);
    return text;
  }
  // Writes the test data at the first call and opens the file after that. Later calls return the
  // same object, so changes made by a test are kept.
  RecordFile& file() {
    if (!file_) {
      std::string bytes;
      for (int r = 1; r <= kRecords; ++r) bytes += recordText(r);
      directory.writeFile("STOCK.DTA", bytes);
      file_.emplace(disk, "C:STOCK.DTA", 100);
    }
    return *file_;
  }

 private:
  std::optional<RecordFile> file_;
};

TEST_F(RecordPassTest, APassReadsWhatSingleReadsReadInAnyOrder) {
  std::vector<int> onward(kRecords);
  std::iota(onward.begin(), onward.end(), 1);
  std::vector<int> backward(onward.rbegin(), onward.rend());
  std::vector<int> leaps;  // within a piece, across pieces, and back
  // 655 to 657 lie around the end of the first piece, and 2001 and 2300 are past the end of the
  // file.
  for (int r : {1, 2, 40, 41, 655, 656, 657, 1400, 30, 1999, 2000, 2001, 2300, 3})
    leaps.push_back(r);
  std::vector<int> shuffled = onward;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  struct Row {
    const char* order;
    std::vector<int> records;
  };
  for (const Row& row : {Row{"onward", onward}, Row{"backward", backward}, Row{"leaps", leaps},
                         Row{"shuffled", shuffled}}) {
    SCOPED_TRACE(row.order);
    RecordPass pass(file());
    for (int r : row.records) {
      // The single read goes around the pass and serves as the measure for it.
      ASSERT_EQ(pass.read(r), file().read(r)) << "record " << r;
    }
  }
}

TEST_F(RecordPassTest, AWriteGoesToTheFileAtOnceAndToThePiece) {
  RecordPass pass(file());
  ASSERT_EQ(pass.read(5), recordText(5));
  const std::string changed(100, '*');
  pass.write(6, changed);     // in the piece just read
  pass.write(1500, changed);  // in no piece read yet
  // Record 6 starts at 5 × 100 = 500 and record 1500 at 1499 × 100 = 149900. The file is looked at
  // while the pass is still alive, so a write held back until its end would fail here.
  EXPECT_EQ(directory.fileBytes("STOCK.DTA").substr(500, 100), changed);
  EXPECT_EQ(directory.fileBytes("STOCK.DTA").substr(149900, 100), changed);
  EXPECT_EQ(pass.read(6), changed);
  // The neighbour in the same piece must be unchanged by the write to record 6.
  EXPECT_EQ(pass.read(7), recordText(7));
  EXPECT_EQ(pass.read(1500), changed);
}

TEST_F(RecordPassTest, ANewPassReadsTheFileAgain) {
  RecordPass first(file());
  ASSERT_EQ(first.read(10), recordText(10));
  // Written past the first pass, which has already read near this record. What that pass would now
  // give for record 11 is left open; only a new pass is held to the new bytes.
  file().write(11, std::string(100, '#'));
  RecordPass second(file());
  EXPECT_EQ(second.read(11), std::string(100, '#'));
}

TEST_F(RecordPassTest, RecordsPastTheEndAreZerosAndNumbersBelowOneAreBad) {
  RecordPass pass(file());
  EXPECT_EQ(pass.read(kRecords + 1), std::string(100, '\0'));
  EXPECT_EQ(failureOf([&] { pass.read(0); }), FailureKind::BadRecordNumber);
  // Read after the failure, to show that a bad number leaves the pass usable.
  EXPECT_EQ(pass.read(kRecords), recordText(kRecords));
}

TEST(FillToLengthTest, FillsWithBlanksOrCuts) {
  struct Row {
    std::string text;
    int length;
    std::string field;
  };
  const std::vector<Row> rows = {
      {"ABC", 5, "ABC  "}, {"ABCDEFG", 5, "ABCDE"}, {"ABCDE", 5, "ABCDE"}, {"", 3, "   "},
      {"A", 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " into " + std::to_string(row.length));
    EXPECT_EQ(fillToLength(row.text, row.length), row.field);
  }
  // A length of 0 gives an empty field, as in the last row above, but a negative one is a failure.
  EXPECT_EQ(failureOf([] { fillToLength("A", -1); }), FailureKind::IllegalFunctionCall);
}

}  // namespace
}  // namespace kartei
