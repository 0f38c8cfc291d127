// One whole run of the built program in headless mode: a database is
// defined, records are added, shown, changed, deleted and found, a report
// is composed, saved and printed, and the program ends. The run is given
// its date, so the printed date line is known whenever the test runs.
#include <gtest/gtest.h>

#include "tests/app/program_binary.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {
namespace {

class WholeRunTest : public DialogueTest {
 protected:
  WholeRunTest() : DialogueTest(DiskKind::SystemDirectory) {}
};

TEST_F(WholeRunTest, DefineAddFindChangeDeleteAndPrint) {
  const std::string keys =
      kDefineStock +                                      // define NAME 20, QTY# 5
      "{F1}WIDGET\n12\nY\nBOLT\n7.5\nY\n\n"               // add two records
      "{F4}BO\n{SNAP}\n"                                  // show BOLT by its key
      "{F2}#2\n\nM\n8\nY\n\n"                             // change its quantity
      "{F3}#1\nDELETE\n\n"                                // delete WIDGET
      "{F5}NAME\nBO\n{SNAP}s\n\n"                         // find BOLT
      "{F6}NAME\nQTY#\n\nY\ninv\nP\nSTOCK LIST\nA\n\n" +  // compose, save, print
      kEndRun;
  ProgramRun run = runHeadless(directory(), keys);
  ASSERT_EQ(run.status, 0) << run.screens;

  std::size_t shown = run.screens.find("--- screen 1 ");
  ASSERT_NE(shown, std::string::npos);
  EXPECT_NE(run.screens.find("RECORD # 2", shown), std::string::npos);
  EXPECT_NE(run.screens.find("--- screen 2 "), std::string::npos);

  const std::string end = "\\" + std::string(25, ' ');
  EXPECT_EQ(fileBytes("STOCK.DTA"), filledToBlocks(std::string(25, '/') + "\r" + "BOLT" +
                                                   std::string(16, ' ') + "8    \r" + end + end));
  EXPECT_EQ(fileBytes("STOCK.INX"), filledToBlocks("/I120001BO8 0002\\       "));
  EXPECT_EQ(fileBytes("INV.RPT"), textFileBytes(" 1 \r\n 2 \r\n"));

  const std::string crlf = "\r\n";
  EXPECT_EQ(printerBytes(),
            "\x12" + std::string(8, ' ') + "STOCK LIST" + crlf +                 // title
                kTestDateText + std::string(8, ' ') + "Page 1 " + crlf +         // date line
                "NAME" + std::string(17, ' ') + "QTY#  " + crlf +                // headings
                std::string(20, '=') + " " + std::string(5, '=') + " " + crlf +  // underline
                "BOLT" + std::string(17, ' ') + "    8 " + crlf +                // the record
                "\x12" + crlf +                                                  // normal print
                crlf + "        TOTALS:" + crlf + std::string(24, '-') + crlf +  // totals
                "QTY#      " + std::string(9, ' ') + "8.00 " + crlf +
                "Printed 1 of the 1 records." + crlf);
}

}  // namespace
}  // namespace kartei::testing
