/*
 * Checks the text files that programs exchange, from the bytes a writer leaves on the disk to the
 * items a reader takes from them. A writer collects its text and touches the disk only when
 * closed, adding the end byte 26 and zeros up to a whole block of 128. A reader takes items one
 * after another, as text or as numbers, until the data or the first 26 ends them, and asking for
 * more is a failure. Tests of names, closing and opening work in a temporary directory, while the
 * parsing tables hand the reader their contents as a string.
 */
#include "console/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

using namespace std::string_literals;
using testing::failureOf;

class TextFileTest : public ::testing::Test {
 protected:
  // Must stay declared before disk, whose initializer calls directory.path(): members are
  // initialized in the order of their declaration.
  testing::TemporaryDirectory directory;
  Disk disk = testing::diskIn(posixFileSystem(), directory.path());
};

std::string padded(std::string bytes, std::size_t length) {
  bytes.resize(length, '\0');
  return bytes;
}

// The name is stored in capitals and without its drive. The integer is written with a blank on
// either side, which the reader drops again.
TEST_F(TextFileTest, ATextAndAnIntegerOnTheirLines) {
  TextFileWriter file(disk, "C:stock.hdr");
  writeItem(file, "NAME");
  writeLineEnd(file);
  writeItem(file, 12);
  writeLineEnd(file);
  EXPECT_TRUE(directory.entries().empty()) << "nothing is written before the close";
  file.close();

  // The text and the 26 make 13 bytes, so 115 zeros follow. The reader below must not take them
  // for a further item.
  const std::string expected = padded("NAME\r\n 12 \r\n\x1A", 128);
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"STOCK.HDR"});
  EXPECT_EQ(directory.fileBytes("STOCK.HDR"), expected);

  TextFileReader reader(disk, "C:STOCK.HDR");
  EXPECT_EQ(reader.readText(), "NAME");
  EXPECT_EQ(reader.readInteger(), 12);
  EXPECT_TRUE(reader.atEndOfText());
}

// The 26 counts towards the length: 127 + 1 fills one block exactly, while 128 + 1 = 129 bytes
// need two.
TEST_F(TextFileTest, WholeBlocksOf128Bytes) {
  struct Row {
    const char* what;
    std::size_t written;
    std::size_t fileLength;
  };
  const std::vector<Row> rows = {
      {"an empty file is one block", 0, 128},
      {"127 bytes and the 26 fill one block", 127, 128},
      {"128 bytes need a second block for the 26", 128, 256},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TextFileWriter file(disk, "BLOCKS.TXT");
    file.putText(std::string(row.written, 'x'));
    EXPECT_EQ(file.closedContents(),
              padded(std::string(row.written, 'x') + "\x1A", row.fileLength));
  }
}

TEST_F(TextFileTest, TheOldFileStaysUntilTheClose) {
  directory.writeFile("HEAD.HDR", "OLD");
  {
    TextFileWriter file(disk, "HEAD.HDR");
    file.putText("NEW");
  }
  EXPECT_EQ(directory.fileBytes("HEAD.HDR"), "OLD")
      << "a writer that is never closed changes nothing";

  // The name in small letters must replace the same file, not add a second one, and the close must
  // leave no other file beside it.
  TextFileWriter file(disk, "head.hdr");
  file.putText("NEW");
  file.close();
  EXPECT_EQ(directory.fileBytes("HEAD.HDR"), padded("NEW\x1A", 128));
  EXPECT_EQ(directory.entries(), std::vector<std::string>{"HEAD.HDR"});
}

// The name without its extension has 13 characters. The constructor itself must fail, before any
// text is put.
TEST_F(TextFileTest, ABadNameFailsAtTheOpening) {
  EXPECT_EQ(failureOf([&] { TextFileWriter(disk, "C:TOO-LONG-NAME.HDR"); }),
            FailureKind::BadFileName);
}

TEST_F(TextFileTest, CommaLineRoundTrip) {
  TextFileWriter file(disk, "CHAIN.EZ");
  writeCommaLine(file, {"C:STOCK"s, 25, 10, 80});
  // Texts are quoted and numbers have no blanks around them, unlike those of writeItem. The 21
  // bytes are 18 for the items and commas, 2 for the line end and the 26. Asking for the closed
  // contents must not leave that 26 in the writer, or the reader below would stop before the
  // second line.
  EXPECT_EQ(file.closedContents().substr(0, 21), "\"C:STOCK\",25,10,80\r\n\x1A");
  writeCommaLine(file, {"A"s, -1});
  file.close();

  TextFileReader reader(disk, "CHAIN.EZ");
  EXPECT_EQ(reader.readText(), "C:STOCK");
  EXPECT_EQ(reader.readInteger(), 25);
  EXPECT_EQ(reader.readInteger(), 10);
  EXPECT_EQ(reader.readInteger(), 80);
  EXPECT_EQ(reader.readText(), "A");
  EXPECT_EQ(reader.readInteger(), -1);
  EXPECT_TRUE(reader.atEndOfText());
}

TEST(TextFileReaderTest, TextItems) {
  const std::string x255(255, 'X');
  struct Row {
    const char* what;
    std::string contents;
    std::vector<std::string> items;
  };
  // The s suffix keeps the zero bytes, at which a plain literal would end. The literal with \x1A
  // is split because the B after it would otherwise be read as another hex digit.
  const std::vector<Row> rows = {
      {"blanks around items are lost", "  A,B  \r\n", {"A", "B"}},
      {"a quoted comma belongs to the item", "\"A,B\"\r\n", {"A,B"}},
      {"a quoted line end belongs to the item, blanks after the quote are skipped",
       "\"A\r\nB\"  ,C\r\n",
       {"A\r\nB", "C"}},
      {"text after the closing quote is the next item", "\"A\"B\r\n", {"A", "B"}},
      {"a quote without its end runs to the end of the data", "\"AB", {"AB"}},
      {"a printed integer read as text", "NAME\r\n 12 \r\n", {"NAME", "12"}},
      {"empty items between commas", "A,,B\r\n", {"A", "", "B"}},
      {"a lone 13 ends a line, a second 13 an empty item", "A\rB\r\r\nC", {"A", "B", "", "C"}},
      {"a line feed without 13 is dropped", "A\nB\r\n", {"AB"}},
      {"zero bytes are dropped everywhere", "\0NA\0ME\r\n\0B\0"s, {"NAME", "B"}},
      {"the data ends at the first 26",
       "A\r\n\x1A"
       "B\r\n",
       {"A"}},
      {"tabs are not skipped", "\tA\r\n", {"\tA"}},
      {"a long item is cut at 255, the rest is the next item",
       std::string(300, 'X') + "\r\n",
       {x255, std::string(45, 'X')}},
      {"an item of exactly 255 is whole", x255 + ",Y\r\n", {x255, "Y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TextFileReader reader(row.contents);
    std::vector<std::string> items;
    while (!reader.atEndOfText()) items.push_back(reader.readText());
    EXPECT_EQ(items, row.items);
  }
}

TEST(TextFileReaderTest, NumberItems) {
  struct Row {
    const char* what;
    std::string contents;
    std::vector<double> values;
  };
  // The literal in the last row is split so that \0 and 2 are not read as the single octal escape
  // \02.
  const std::vector<Row> rows = {
      {"a printed integer on its line", " 12 \r\n", {12}},
      {"characters readNumber does not use are ignored", "12AB,3\r\n", {12, 3}},
      {"a blank ends a number item", "1 2\r\n", {1, 2}},
      {"blanks and a comma between items", " 25 , 10\r\n", {25, 10}},
      {"an empty item is 0", ",5\r\n", {0, 5}},
      {"decimals and exponents", "-1.5,1.5E3\r\n", {-1.5, 1500}},
      {"zero bytes inside a number",
       "1\0"
       "2\r\n"s,
       {12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TextFileReader reader(row.contents);
    std::vector<double> values;
    while (!reader.atEndOfText()) values.push_back(reader.readNumber());
    EXPECT_EQ(values, row.values);
  }
}

// Blanks and commas divide the items as for readNumber, but the characters come back unconverted:
// 12AB stays whole where readNumber gives 12.
TEST(TextFileReaderTest, NumberItemIsTakenAsItsCharacters) {
  TextFileReader reader(" 12AB 1.5,-3\r\n"s);
  EXPECT_EQ(reader.readNumberItem(), "12AB");
  EXPECT_EQ(reader.readNumberItem(), "1.5");
  EXPECT_EQ(reader.readNumberItem(), "-3");
  EXPECT_TRUE(reader.atEndOfText());
}

// Halves go away from zero; rounding to even would give 2 and -2. 40000 is more than an integer
// can hold and fails instead of wrapping round.
TEST(TextFileReaderTest, IntegerItemsAreRounded) {
  TextFileReader reader("2.5,-2.5,40000"s);
  EXPECT_EQ(reader.readInteger(), 3);
  EXPECT_EQ(reader.readInteger(), -3);
  EXPECT_EQ(failureOf([&] { reader.readInteger(); }), FailureKind::Overflow);
}

TEST(TextFileReaderTest, ReadingWithNoDataLeftIsInputPastEnd) {
  struct Row {
    const char* what;
    std::string contents;
  };
  const std::vector<Row> rows = {
      {"an empty file", ""},
      {"only the end-of-file byte and zeros", padded("\x1A", 128)},
      {"only zero bytes", std::string(4, '\0')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TextFileReader reader(row.contents);
    EXPECT_TRUE(reader.atEndOfText());
    EXPECT_EQ(failureOf([&] { reader.readText(); }), FailureKind::InputPastEnd);
    EXPECT_EQ(failureOf([&] { reader.readNumber(); }), FailureKind::InputPastEnd);
  }

  // The line end belongs to the item before it, so no empty item is left after the last line.
  TextFileReader reader("A\r\n"s);
  reader.readText();
  EXPECT_EQ(failureOf([&] { reader.readText(); }), FailureKind::InputPastEnd);
}

// The failure comes from opening the file, not from the first read. An existing but empty file can
// be opened and fails only when read.
TEST_F(TextFileTest, OpeningAMissingFileIsFileNotFound) {
  EXPECT_EQ(failureOf([&] { TextFileReader(disk, "PRT.CTL"); }), FailureKind::FileNotFound);
}

}  // namespace
}  // namespace kartei
