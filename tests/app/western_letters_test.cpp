// The letters of the western European languages (code page 437 codes 128 to
// 154, 160 to 165 and 225): typed into a record, shown as their glyphs,
// stored as their codes, found by FIN and selected by a report, compared
// byte by byte like every other character; the record question of DIS, MOD
// and DEL takes them as a key, and a report's title takes them.
#include <gtest/gtest.h>

#include "records/record_commands.h"
#include "search/find_command.h"
#include "tests/app/report_fixture.h"

namespace kartei::testing {
namespace {

const TestLayout kPeople = {{"NAME", 10}, {"CITY", 8}, {"AMOUNT#", 6}};

class WesternLettersTest : public ReportTest {};

TEST_F(WesternLettersTest, TypedIntoARecordFoundAndListed) {
  openDatabase(kPeople, {{{"SMITH", "BOSTON", "1"}, 1}});
  // ü é ß as the key decoder gives them; the cent sign (155) is no letter
  // and beeps, and a numeric field takes no letter at all.
  EXPECT_EQ(runCommand(addCommand,
                       "M{#129}ller{#155}\rCaf{#130}\r{#129}2\rY\r"
                       "Wei{#225}\rK{#148}ln\r3\rY\r\r"),
            Ending::Returned);
  EXPECT_EQ(takeBeeps(), 2);
  const std::vector<TestSlot> stored = {{{"SMITH", "BOSTON", "1"}, 1},
                                        {{"M\x81ller", "Caf\x82", "2"}, 2},
                                        {{"Wei\xE1", "K\x94ln", "3"}, 3}};
  EXPECT_EQ(dataFileBytes(), dataBytes(stored, 2));
  EXPECT_EQ(indexFileBytes(), indexBytes(stored));

  // FIN: from the beginning of the field through the index prefix, and
  // anywhere in it; the record on the form shows the glyphs.
  EXPECT_EQ(runCommand(findCommand, "NAME\rM{#129}\r"), Ending::KeysRanOut);
  EXPECT_EQ(shownSlot(), 2);
  EXPECT_EQ(screenText(3), "NAME         M\u00fcller");
  EXPECT_EQ(screenText(4), "CITY         Caf\u00e9");
  EXPECT_EQ(runCommand(findCommand, "CITY\r>{#148}l\r"), Ending::KeysRanOut);
  EXPECT_EQ(shownSlot(), 3);
  EXPECT_EQ(screenText(3), "NAME         Wei\u00df");
  // Byte by byte: the u without its dots is another letter.
  EXPECT_EQ(runCommand(findCommand, "NAME\rMu\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "FIELD TO SEARCH:____________");

  // The record question of DIS, MOD and DEL takes them as the key's letters.
  EXPECT_EQ(runCommand(displayCommand, "M{#129}\r"), Ending::KeysRanOut);
  EXPECT_EQ(shownSlot(), 2);
  EXPECT_EQ(screenText(3), "NAME         M\u00fcller");
  EXPECT_EQ(runCommand(modifyCommand, "Wei{#225}\r"), Ending::KeysRanOut);
  EXPECT_EQ(screenText(3), "NAME         Wei\u00df");
  EXPECT_EQ(runCommand(deleteCommand, "M{#129}l\rDELETE\r\r"), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 0);
  EXPECT_EQ(indexFileBytes(), indexBytes({stored[0], {stored[1].values, 2, true}, stored[2]}));
  EXPECT_EQ(runCommand(deleteCommand, "M{#129}\r"), Ending::KeysRanOut);
  EXPECT_TRUE(screenText(25).starts_with("RECORD NOT FOUND.")) << screenText(25);
  openDatabase(kPeople, stored);

  // LIS: the selection's value takes the letters; above "z" in code order.
  writeFormat("PEOPLE", {1, 2});
  EXPECT_EQ(list("PEOPLE\rP\rT\rS\rNAME\r=\rM{#129}ller\r\r"), Ending::Returned);
  std::string printed = printerBytes();
  EXPECT_NE(printed.find("M\x81ller     Caf\x82     \r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Printed 1 of the 3 records."), std::string::npos) << printed;
  removeFile("LPT1.PRN");
  EXPECT_EQ(list("PEOPLE\rP\rT\rS\rNAME\r>\rWeiz\r\r"), Ending::Returned);
  printed = printerBytes();
  EXPECT_NE(printed.find("Wei\xE1       K\x94ln     \r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Printed 1 of the 3 records."), std::string::npos) << printed;

  // The report's title takes them as a value does.
  removeFile("LPT1.PRN");
  EXPECT_EQ(list("PEOPLE\rP\rK{#148}ln, Caf{#130}s\rA\r\r"), Ending::Returned);
  EXPECT_EQ(takeBeeps(), 0);
  printed = printerBytes();
  EXPECT_NE(printed.find("K\x94ln, Caf\x82s\r\n"), std::string::npos) << printed;
}

}  // namespace
}  // namespace kartei::testing
