// PRT.CTL: the screen width and the printer strings.
#include <gtest/gtest.h>

#include "app/printer_control.h"
#include "tests/app/program_dialogue.h"

namespace kartei::testing {
namespace {

class PrinterControlTest : public DialogueTest {};

// Each case reads its own PRT.CTL into a fresh start. In the fifth case the 7 comes before a mode
// and is dropped, 27 goes to the normal string, /40 sets the width, 15 goes to the condensed
// string, and the second /80 adds 69 (E) without setting the width back to 80.
TEST_F(PrinterControlTest, ItemsSetTheScreenWidthAndThePrinterStrings) {
  struct Case {
    const char* contents;  // nullptr: no PRT.CTL
    int width;
    std::string normal;
    std::string condensed;
    const char* shows;
  };
  const Case cases[] = {
      {nullptr, 80, "\x12", "\x0F", "no file keeps the defaults"},
      {"", 80, "", "", "an empty file empties both strings"},
      {"/40\r\n", 40, "", "", "a 40-column screen"},
      {"/80\r\n18\r\n/132\r\n15,27\r\n", 80, "\x12", "\x0F\x1B",
       "a mode directive, then its codes, on lines or after commas"},
      {"7\r\n/80\r\n27\r\n/40\r\n/132\r\n15\r\n/80\r\n69\r\n", 40,
       "\x1B"
       "E",
       "\x0F", "numbers before a mode are ignored; a second /80 appends"},
      {"/80\r\n27,300,66\r\n", 80, "\x1B", "", "an item outside 0 to 255 ends the reading"},
      {"/80\r\nA,2.5\r\n", 80, std::string("\0\x03", 2), "",
       "text counts as 0; halves round away from zero"},
  };
  for (const Case& c : cases) {
    restart();
    // The null case needs the file of the row before gone. An empty text still writes a file: the
    // byte 26 and zeros to 128.
    removeFile("PRT.CTL");
    if (c.contents) writeFile("PRT.CTL", textFileBytes(c.contents));
    readPrinterControl(state());
    EXPECT_EQ(state().screenWidth, c.width) << c.shows;
    EXPECT_EQ(state().printerNormal, c.normal) << c.shows;
    EXPECT_EQ(state().printerCondensed, c.condensed) << c.shows;
  }
}

}  // namespace
}  // namespace kartei::testing
