// Start-up: the hand-off from the sort program and the banner.
#include <gtest/gtest.h>

#include "app/start_up.h"
#include "tests/app/program_dialogue.h"

namespace kartei::testing {
namespace {

class StartUpTest : public DialogueTest {
 protected:
  // No keys are supplied here, so a start that stops to ask the drive question ends as KeysRanOut.
  // Returned means that startUp came back without asking for input.
  Ending start() {
    return run([](ProgramState& s) { startUp(s); });
  }
};

TEST_F(StartUpTest, BannerIsCentredAndTheDriveQuestionFollows) {
  EXPECT_EQ(start(), Ending::KeysRanOut);
  EXPECT_EQ(screenRow(1).substr(0, 25), std::string(25, ' '));
  // The box is 29 columns wide, so the 80-column screen has 51 to spare: 25 blanks on the left,
  // then columns 26 to 54.
  EXPECT_EQ(cell(1, 26).code, 201) << "a 29-column logo line starts at column 26";
  EXPECT_EQ(cell(1, 54).code, 187);
  EXPECT_EQ(cell(7, 26).code, 200);
  EXPECT_EQ(cell(2, 27).code, 177);
  EXPECT_EQ(screenText(25), "Which drive (ABCD) has the Data:_");
  EXPECT_EQ(cursor(), std::make_pair(25, 33));
  // Rows of differing length share one centre. The halving drops the remainder, so a text of 32
  // starts at column 24 and one of 31 at column 25. Blank rows have nothing to measure and are
  // skipped.
  for (int row = 8; row <= 21; ++row) {
    std::string text = screenText(row);
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    int length = static_cast<int>(text.size() - first);
    EXPECT_LE(length, 32);
    EXPECT_EQ(static_cast<int>(first) + 1, 40 - length / 2) << "row " << row;
  }
}

TEST_F(StartUpTest, FortyColumnScreen) {
  writeFile("PRT.CTL", textFileBytes("/40\r\n"));
  EXPECT_EQ(start(), Ending::KeysRanOut);
  EXPECT_EQ(state().cells.width(), 40);
  EXPECT_EQ(state().halfWidth, 20);
  // With 40 columns, 11 are left beside the logo, so 5 blanks come before it.
  EXPECT_EQ(cell(1, 6).code, 201) << "the logo starts at column 6";
}

TEST_F(StartUpTest, HandOffFromTheSortProgramReopensTheDatabase) {
  writeEmptyStock();
  writeFile("CHAIN.EZ", textFileBytes("\"C:STOCK\",-1\r\n"));
  // Ending without a key shows that the hand-off took the place of the drive question.
  EXPECT_EQ(start(), Ending::Returned);
  EXPECT_FALSE(fileExists("CHAIN.EZ"));
  EXPECT_EQ(screenText(1), "Opening STOCK");
  EXPECT_EQ(state().baseName, "C:STOCK");
  EXPECT_EQ(state().fieldCount, 2);
}

TEST_F(StartUpTest, HandOffThatIsNoReopenLeadsToANormalStart) {
  struct Case {
    std::string contents;
    // Refusing a hand-off does not keep its file: only the two empty ones remain, while the cut,
    // malformed or unacceptable lines are removed.
    bool staysOnDisk;
    const char* shows;
  };
  const Case cases[] = {
      {textFileBytes("\"C:STOCK\",25,10,80\r\n"), false, "a non-negative number"},
      {textFileBytes("\"C:STOCK\",0\r\n"), false, "zero"},
      {textFileBytes(""), true, "an empty file stays"},
      // What a power cut may leave of a hand-off, which is not flushed.
      {"", true, "a file of no bytes stays"},
      {"\"C:STO", false, "a line cut short"},
      {textFileBytes("\"C:../../etc\",-1\r\n"), false, "a base name that would choose a path"},
      {textFileBytes("\"E:STOCK\",-1\r\n"), false, "a drive beyond D"},
  };
  for (const Case& c : cases) {
    restart();
    writeFile("CHAIN.EZ", c.contents);
    EXPECT_EQ(start(), Ending::KeysRanOut) << c.shows;
    EXPECT_EQ(fileExists("CHAIN.EZ"), c.staysOnDisk) << c.shows;
    EXPECT_EQ(screenText(25), "Which drive (ABCD) has the Data:_") << c.shows;
    EXPECT_EQ(cell(1, 26).code, 201) << c.shows;
  }
}

}  // namespace
}  // namespace kartei::testing
