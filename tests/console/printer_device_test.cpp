// The printer device: line ends as 13 10, and the column it counts.
#include <gtest/gtest.h>

#include "console/printer_device.h"
#include "tests/console/dialogue.h"

namespace kartei::testing {
namespace {

class PrinterDeviceTest : public ConsoleTest {};

// Columns count from 1, and the N moves the count to 2. Both ways to end a line, lineEnd() and a
// plain 13, send 13 10.
TEST_F(PrinterDeviceTest, SendsBytesUnchangedAndALineFeedAfterEachCarriageReturn) {
  PrinterDevice printer(state().platform.printer);
  printer.putText("\x1bN");
  EXPECT_EQ(printer.column(), 2) << "the escape takes no column, the N does";
  printer.putChar(12);
  EXPECT_EQ(printer.column(), 2) << "the form feed takes no column";
  printer.lineEnd();
  EXPECT_EQ(printer.column(), 1);
  printer.putText("AB");
  printer.putChar(13);
  EXPECT_EQ(printer.width(), 255);
  printer.close();
  EXPECT_EQ(printerBytes(), "\x1bN\x0c\r\nAB\r\n");
}

TEST_F(PrinterDeviceTest, TextSentAtOnceKeepsTheRuleOfEachCharacter) {
  PrinterDevice printer(state().platform.printer);
  // The literal is split because E and D are hexadecimal digits and would be taken into the escape
  // before them. The 8 is the count of characters; the output has 9, with the line feed added
  // after the carriage return.
  printer.putText(
      std::string("AB\rC\x0c\x1b"
                  "ED",
                  8));
  EXPECT_EQ(printer.column(), 4) << "C, E and D after the line end; form feed and escape take none";
  printer.close();
  EXPECT_EQ(printerBytes(), std::string("AB\r\nC\x0c\x1b"
                                        "ED",
                                        9));
}

}  // namespace
}  // namespace kartei::testing
