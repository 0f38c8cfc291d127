// Choosing, defining and opening a database; the menu, LAY, NAM and END.
#include <gtest/gtest.h>

#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {
namespace {

// Runs the program on typed keys and then looks at what it left: screen rows, file bytes, beeps
// and state. Keys that stop in the middle of a dialogue end the run as KeysRanOut, which keeps the
// screen of the open question for the checks. A call of takeBeeps before the run clears the count
// for the one after it.
class DatabaseTest : public DialogueTest {};

TEST_F(DatabaseTest, DefiningNameAndQuantityWritesTheLayoutAndAnEmptyIndex) {
  // After the length 5 an empty name ends the fields, and the Enter after {SNAP} answers the
  // confirmation: an empty answer accepts the layout.
  typeKeys("c\nStock\ny\nNAME\n20\nQTY#\n5\n\n{SNAP}\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(fileBytes("STOCK.HDR"), textFileBytes(kStockLayout));
  // Spelled out byte by byte, apart from the helper: lines of 6, 6, 6 and 5 bytes and the end byte
  // 1A make 24. Each length stands between two blanks.
  EXPECT_EQ(fileBytes("STOCK.HDR").substr(0, 24),
            std::string("NAME\r\n 20 \r\nQTY#\r\n 5 \r\n\x1a"));
  EXPECT_EQ(fileBytes("STOCK.INX"), textFileBytes("\\\r\n"));
  EXPECT_EQ(fileBytes("STOCK.DTA"), "") << "the data file is created empty";
  EXPECT_EQ(screenText(1), "FILE:Stock");
  // The menu has one row for each of F1 to F10, indented by 24 columns; the indent must be blank,
  // with nothing left over from the definition screen.
  for (int row = 5; row <= 14; ++row) EXPECT_EQ(screenRow(row).substr(0, 24), std::string(24, ' '));
  EXPECT_EQ(screenText(5), std::string(24, ' ') + "(F1)  ADD a record");
  EXPECT_EQ(screenText(14), std::string(24, ' ') + "(F10) END");
  EXPECT_EQ(screenText(25), "Your Command:___");
  EXPECT_EQ(state().slotCount, 0);
  EXPECT_EQ(state().firstFreeSlot, 0);
}

TEST_F(DatabaseTest, DefinitionScreenAndConfirmation) {
  // The keys stop before the confirmation is answered, so the layout is still on the screen.
  typeKeys("C\nSTOCK\nY\nNAME\n20\nQTY#\n5\n\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), std::string(29, ' ') + "THE RECORD LAYOUT");
  EXPECT_EQ(screenText(3), "NAME          20");
  EXPECT_EQ(screenText(4), "QTY#           5");
  EXPECT_EQ(screenText(25), "Is this all correct:____________");
}

TEST_F(DatabaseTest, AnEmptyFirstNameAsksForAtLeastOneField) {
  typeKeys("C\nNEW\nY\n\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(25), "AT LEAST 1 ITEM IS REQUIRED. Press (ENTER):_");
  EXPECT_EQ(screenText(1), "KEY FIELD NAME:");
}

TEST_F(DatabaseTest, DefinitionEdgeCases) {
  // An empty first name, a length of 0 and an empty length refused, 05 as 5,
  // then "no" discards the fields and the entry starts again.
  typeKeys("C\nNEW\nY\n\n\nA\n0\n\n05\n\nno\nB\n7\n\n\n");
  takeBeeps();
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(takeBeeps(), 2) << "a length of 0 and an empty length beep";
  // Only the second pass is in the file: B and 7 are its one field, and the last two Enters end
  // the fields and confirm. Nothing of A remains.
  EXPECT_EQ(fileBytes("NEW.HDR"), textFileBytes("B\r\n 7 \r\n"));
  EXPECT_EQ(screenText(1), "FILE:NEW");
}

TEST_F(DatabaseTest, EntryScreenRows) {
  typeKeys("C\nNEW\nY\nA\n0\n05\nB\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  // Each length question takes a new row, so the refused 0 stays on row 2 and the accepted 05
  // stands on row 3. Only the first field is called KEY.
  EXPECT_EQ(screenText(1), "KEY FIELD NAME:A");
  EXPECT_EQ(screenText(2), " FIELD LENGTH:0");
  EXPECT_EQ(screenText(3), " FIELD LENGTH:05");
  EXPECT_EQ(screenText(4), "FIELD NAME:B");
  EXPECT_EQ(screenText(5), " FIELD LENGTH:__");
}

TEST_F(DatabaseTest, FieldNamesThatWouldNotReadBackAreRefused) {
  // The blank after AB is accepted while typing, since more letters could follow, and refused only
  // at Enter. {BS} takes it away and the next Enter passes, which leaves the name AB.
  typeKeys("C\nNEW\nY\n ,\"AB \n{BS}\n3\n\n\n");
  takeBeeps();
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(takeBeeps(), 4) << "leading blank, comma, quote, Enter after a blank";
  EXPECT_EQ(fileBytes("NEW.HDR"), textFileBytes("AB\r\n 3 \r\n"));
}

TEST_F(DatabaseTest, FortyOneFieldsThenNoMoreFields) {
  std::string keys = "C\nBIG\nY\n";
  for (int f = 1; f <= 41; ++f) keys += "F" + std::to_string(f) + "\n1\n";
  typeKeys(keys);
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  // The message comes straight after the length of field 41, without asking for another name.
  EXPECT_EQ(screenText(25), "No more fields. Press (ENTER):_");
}

TEST_F(DatabaseTest, NewNameDeclinedReturnsToTheDriveQuestion) {
  typeKeys("C\nNOPE\nN\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(10), std::string(29, ' ') + "NOPE IS A NEW FILE");
  EXPECT_EQ(screenText(25), "Which drive (ABCD) has the Data:_");
  // A .HDR left behind would be enough to list NOPE among the defined files, as AB in the next
  // test has no other file.
  EXPECT_FALSE(fileExists("NOPE.HDR"));
  EXPECT_FALSE(fileExists("NOPE.INX"));
}

TEST_F(DatabaseTest, ExistingDatabasesAreListedWithoutExtensions) {
  writeEmptyStock();
  writeFile("AB.HDR", textFileBytes("X\r\n 1 \r\n"));
  typeKeys("e");
  takeBeeps();
  // The refused e never enters the answer, so c can follow without a backspace; it also shows that
  // a small letter names a drive.
  typeKeys("c\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(takeBeeps(), 1) << "E is no drive";
  EXPECT_EQ(screenText(5), "These files are defined:");
  EXPECT_EQ(screenText(6), "");
  // AB was written after STOCK and has only a layout file, yet it is listed, and first.
  EXPECT_EQ(screenText(7), "AB           STOCK");
  EXPECT_EQ(screenText(25), "WHAT FILE:________");
}

TEST_F(DatabaseTest, OpeningProgramsTheFunctionKeys) {
  writeEmptyStock();
  // F8 shows the layout, which Enter leaves. F10 asks before ending: n must lead back to the menu,
  // or the second F10 would not be taken as a command.
  typeKeys(kOpenStock + "{F8}\n{F10}n\n{F10}y\n");
  EXPECT_EQ(runProgram(), Ending::Ended);
  EXPECT_FALSE(state().indexFile.has_value()) << "END closes the files";
}

TEST_F(DatabaseTest, MenuOnFortyColumns) {
  writeFile("PRT.CTL", textFileBytes("/40\r\n"));
  writeEmptyStock();
  typeKeys(kOpenStock);
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), "FILE:STOCK");
  // On 40 columns the indent is 4 instead of 24.
  EXPECT_EQ(screenText(5), "    (F1)  ADD a record");
  EXPECT_EQ(screenText(13), "    (F9)  alter a Field NAMe");
}

TEST_F(DatabaseTest, AWideLayoutOnFortyColumnsShowsWhatFitsAndRenamesAnyField) {
  // Defined on 80 columns: fields 22 to 30 lie in the second band.
  std::string layout;
  for (int f = 1; f <= 30; ++f) layout += "F" + std::to_string(f) + "\r\n 2 \r\n";
  writeFile("WIDE.HDR", textFileBytes(layout));
  writeFile("WIDE.INX", textFileBytes("\\\r\n"));
  writeFile("PRT.CTL", textFileBytes("/40\r\n"));
  typeKeys("C\nWIDE\nNAM\nF30\nLAST\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  // The title is indented by half the width less 11: 9 blanks here, 29 on 80 columns.
  EXPECT_EQ(screenText(1), "         THE RECORD LAYOUT");
  EXPECT_EQ(screenText(3), "F1             2");
  // Rows 3 to 23 hold one band of 21 fields, so F21 is the last that fits.
  EXPECT_EQ(screenText(23), "F21            2");
  EXPECT_EQ(screenText(2), "") << "the second band is left off";
  EXPECT_EQ(screenText(25), "Which name to change:____________");

  // The first run stopped inside NAM, before the layout was written, so the file still has F30 and
  // the same rename can be typed again. The added Enter leaves the command.
  restart();
  typeKeys("C\nWIDE\nNAM\nF30\nLAST\n\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_NE(fileBytes("WIDE.HDR").find("F29\r\n 2 \r\nLAST\r\n 2 \r\n\x1a"), std::string::npos);
}

TEST_F(DatabaseTest, UnknownCommandBeepsAndRedraws) {
  writeEmptyStock();
  typeKeys(kOpenStock + "abc\n");
  takeBeeps();
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  // The whole word is refused once, at Enter, not letter by letter.
  EXPECT_EQ(takeBeeps(), 1);
  EXPECT_EQ(screenText(5), std::string(24, ' ') + "(F1)  ADD a record");
  EXPECT_EQ(screenText(25), "Your Command:___");
}

TEST_F(DatabaseTest, CommandTypedInSmallLettersRuns) {
  writeEmptyStock();
  typeKeys(kOpenStock + "lay\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), std::string(29, ' ') + "THE RECORD LAYOUT");
}

TEST_F(DatabaseTest, LayoutCommandShowsTheLayoutAndIgnoresWhatIsTyped) {
  writeFile("S3.HDR", textFileBytes("NAME\r\n 20 \r\nCITY\r\n 8 \r\nAMOUNT#\r\n 10 \r\n"));
  writeFile("S3.INX", textFileBytes("\\\r\n"));
  // No Enter follows abc, so the screen stays and shows the letters in the answer.
  typeKeys("C\nS3\nlay\nabc");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(1), std::string(29, ' ') + "THE RECORD LAYOUT");
  EXPECT_EQ(screenText(3), "NAME          20");
  EXPECT_EQ(screenText(4), "CITY           8");
  EXPECT_EQ(screenText(5), "AMOUNT#       10");
  EXPECT_EQ(screenText(25), " Press (ENTER):abc_________");
}

TEST_F(DatabaseTest, RenameByExactNameRewritesTheLayoutOnLeaving) {
  writeEmptyStock();
  // The last Enter answers the question for the new name of QTY#, not the one for the next field,
  // so the command is still open when the keys run out.
  typeKeys(kOpenStock + "NAM\nname\nNAME\nTITLE\nQTY#\n\n");
  takeBeeps();
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(takeBeeps(), 1) << "other capitals do not match";
  EXPECT_EQ(screenText(3), "TITLE         20");
  EXPECT_EQ(fileBytes("STOCK.HDR"), textFileBytes(kStockLayout)) << "not written before leaving";
}

TEST_F(DatabaseTest, RenameLeavesWithAnEmptyAnswer) {
  writeEmptyStock();
  typeKeys(kOpenStock + "{F9}NAME\nTITLE\n\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  // Only the name changes; the length 20 and the other field are written back as they were.
  EXPECT_EQ(fileBytes("STOCK.HDR"), textFileBytes("TITLE\r\n 20 \r\nQTY#\r\n 5 \r\n"));
  EXPECT_EQ(screenText(1), "FILE:STOCK");
}

TEST_F(DatabaseTest, LayoutFilesTheLayoutCannotHold) {
  struct Case {
    std::string layout;
    const char* fault;
  };
  // 43 fields are one more than a layout may have.
  std::string fortyThree;
  for (int f = 1; f <= 43; ++f) fortyThree += "F" + std::to_string(f) + "\r\n 1 \r\n";
  const Case cases[] = {
      {fortyThree, "more than 42 fields"},
      {"NAME\r\n 20 \r\nQTY#\r\n", "has no length"},
      {"NAME\r\n 0 \r\n", "the length 0"},
      {"NAME\r\n 20 \r\nAMOUNT#\r\n 100 \r\n", "AMOUNT# has the length 100"},
      {"", "no fields"},
  };
  for (const Case& c : cases) {
    // The case before ended in a failure, so each one needs a fresh program.
    restart();
    writeFile("BAD.HDR", textFileBytes(c.layout));
    typeKeys("C\nBAD\n");
    EXPECT_EQ(runProgram(), Ending::Failed) << c.fault;
    // The message must name the particular fault, as every case ends in the same Failed.
    EXPECT_NE(lastFailure().find(c.fault), std::string::npos) << lastFailure();
    EXPECT_EQ(fileBytes("BAD.HDR"), textFileBytes(c.layout)) << "nothing is written";
  }
}

TEST_F(DatabaseTest, SortWritesTheHandOffAndPassesControl) {
  writeEmptyStock();
  // F7 needs no Enter: the key alone runs the command.
  typeKeys(kOpenStock + "{F7}");
  EXPECT_EQ(runProgram(), Ending::HandedOver);
  EXPECT_EQ(handedOverTo(), "ixorder");
  EXPECT_EQ(fileBytes("CHAIN.EZ"), textFileBytes("\"C:STOCK\",25,8,80\r\n"));
  // ixorder works on the database named in CHAIN.EZ, so neither file may still be open here when
  // control passes.
  EXPECT_FALSE(state().indexFile.has_value());
  EXPECT_FALSE(state().dataFile.has_value());
}

}  // namespace
}  // namespace kartei::testing
