/*
 * Checks how items, line ends, tabs and blanks are laid out on a device of limited or unlimited
 * width. A recording device stands in for the screen: it keeps each character, notes a line end as
 * a newline and tracks the column. The tables start it at a chosen column, make one call and
 * compare both the text that arrived and the column left behind, since a wrong column would
 * misplace whatever is written next.
 */
#include "console/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/numbers.h"

namespace kartei {
namespace {

// A device of a given width that records what reaches it; like the screen, it
// moves to the next line when a character is written in its last column.
class RecordingDevice : public Device {
 public:
  // The starting column puts the device in mid-line without adding anything to the output.
  explicit RecordingDevice(int width, int column = 1) : width_(width), column_(column) {}

  int width() const override { return width_; }
  int column() const override { return column_; }
  void putChar(std::uint8_t c) override {
    output += static_cast<char>(c);
    // The wrap comes right after the last column is filled, not before the next character: at
    // width 80, a character in column 80 leaves column 1 of a new line. At kUnlimitedWidth the
    // column just keeps growing, even past 255.
    if (++column_ > width_ && width_ != kUnlimitedWidth) lineEnd();
  }
  void lineEnd() override {
    output += '\n';
    column_ = 1;
  }

  std::string output;

 private:
  int width_;
  int column_;
};

TEST(WriteItemTest, FitRule) {
  const std::string thirty(30, 'T');
  struct Row {
    const char* what;
    int width;
    int column;
    std::string item;
    std::string output;
    int columnAfter;
  };
  // An item fits if its last character lands within the width. The three characters of " 7 " end
  // at column 80 from column 78, and the newline after them is the device's own wrap. From column
  // 79 they would need 81, so the newline comes first. At column 1 a new line would gain nothing,
  // so 50 characters on a width of 40 split into 40 and 10.
  const std::vector<Row> rows = {
      {"an integer at column 1", 80, 1, printedInteger(7), " 7 ", 4},
      {"an integer at column 79 goes to the next line", 80, 79, printedInteger(7), "\n 7 ", 4},
      {"an integer that just fits at column 78", 80, 78, printedInteger(7), " 7 \n", 1},
      {"30 characters at column 54 go to the next line", 80, 54, thirty, std::string("\n") + thirty,
       31},
      {"30 characters at column 14 stay", 80, 14, thirty, thirty, 44},
      {"30 characters that just fit at column 51", 80, 51, thirty, thirty + "\n", 1},
      {"a line longer than the row at column 1 runs on", 40, 1, std::string(50, 'L'),
       std::string(40, 'L') + std::string("\n") + std::string(10, 'L'), 11},
      {"width 255 never breaks", kUnlimitedWidth, 250, thirty, thirty, 280},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingDevice device(row.width, row.column);
    writeItem(device, row.item);
    EXPECT_EQ(device.output, row.output);
    EXPECT_EQ(device.column(), row.columnAfter);
  }
}

TEST(WriteItemTest, IntegersAreWrittenAsPrintedIntegers) {
  RecordingDevice device(80, 79);
  // The minus sign takes the place of the leading blank, so "-12 " needs four columns and cannot
  // start at 79.
  writeItem(device, -12);
  EXPECT_EQ(device.output, "\n-12 ");
  writeLineEnd(device);
  EXPECT_EQ(device.output, "\n-12 \n");
  EXPECT_EQ(device.column(), 1);
}

TEST(TabAndBlanksTest, TabToAndWriteBlanks) {
  struct Row {
    const char* what;
    int width;
    int column;
    bool tab;  // tabTo, else writeBlanks
    int n;
    std::string output;
    int columnAfter;
  };
  // Counts above the width are reduced by it: a tab to 90 on 80 columns goes to 10, and 85 blanks
  // become 5. The unlimited width still reduces blanks, so 300 less 255 leaves 45.
  const std::vector<Row> rows = {
      {"tab forward", 80, 1, true, 10, std::string(9, ' '), 10},
      {"tab to the current column writes nothing", 80, 10, true, 10, "", 10},
      {"tab behind the column ends the line first", 80, 20, true, 10,
       std::string("\n") + std::string(9, ' '), 10},
      {"tab beyond the width wraps round", 80, 1, true, 90, std::string(9, ' '), 10},
      {"tab below column 1 counts as 1", 80, 5, true, 0, "\n", 1},
      {"blanks", 80, 1, false, 5, "     ", 6},
      {"blanks modulo the width", 80, 1, false, 85, "     ", 6},
      {"negative blanks count as none", 80, 3, false, -3, "", 3},
      {"blanks on a 255 device", kUnlimitedWidth, 1, false, 300, std::string(45, ' '), 46},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingDevice device(row.width, row.column);
    if (row.tab) {
      tabTo(device, row.n);
    } else {
      writeBlanks(device, row.n);
    }
    EXPECT_EQ(device.output, row.output);
    EXPECT_EQ(device.column(), row.columnAfter);
  }
}

}  // namespace
}  // namespace kartei
