// What a user is told when a run of the built programs cannot go on: the
// failure report on the screen, then one line on standard error in words to
// act on; text files far larger than the system writes; drives that are no
// directories; the sort program started by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_binary.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kTwoGigabytes = std::uintmax_t{2} << 30;

class FailureLinesTest : public DialogueTest {
 protected:
  FailureLinesTest() : DialogueTest(DiskKind::SystemDirectory) {}
  // A file of `size` bytes that begins with `bytes`, the rest a hole of
  // zeros that takes no room on the disk.
  void writeSparseFile(const std::string& name, const std::string& bytes, std::uintmax_t size) {
    writeFile(name, bytes);
    fs::resize_file(directory() / name, size);
  }
  // The path that the programs name a file of the test's directory by.
  std::string pathOf(const std::string& name) const {
    return (fs::canonical(directory()) / name).string();
  }
};

TEST_F(FailureLinesTest, ATextFileLargerThanAnyTheSystemWritesEndsTheRunNamingIt) {
  struct Case {
    std::string file;
    std::string keys;
    const char* program;
  };
  const std::vector<Case> cases = {
      {"STOCK.HDR", kOpenStock, "kartei"},
      {"PRT.CTL", "", "kartei"},
      {"CHAIN.EZ", "", "kartei"},
      {"CHAIN.EZ", "", "ixorder"},
      {"SALES.RPT", kOpenStock + "{F6}SALES\n", "kartei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " in " + c.program);
    emptyDirectory(directory());
    writeEmptyStock();
    writeSparseFile(c.file, "", kTwoGigabytes);
    const std::string dosName =
        c.file.ends_with(".EZ") || c.file == "PRT.CTL" ? c.file : "C:" + c.file;
    ProgramRun run = runHeadless(directory(), c.keys, "", builtProgram(c.program));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contains(finalScreen(run.screens), "File too large: " + dosName + " in line "))
        << run.screens;
    EXPECT_EQ(run.errors, std::string(c.program) + ": " + dosName + " (" + pathOf(c.file) +
                              "): more than 1048576 bytes before its end, larger than any text "
                              "file of the system\n");
  }
}

TEST_F(FailureLinesTest, ATextFileIsReadOnlyUpToItsEndByte) {
  // A layout whose end byte is followed by 2 GB that carry no meaning.
  writeSparseFile("STOCK.HDR", textFileBytes(kStockLayout), kTwoGigabytes);
  writeFile("STOCK.INX", textFileBytes("\\\r\n"));
  ProgramRun run = runHeadless(directory(), kOpenStock + "{F8}{SNAP}\n" + kEndRun);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_TRUE(contains(run.screens, "THE RECORD LAYOUT")) << run.screens;
  EXPECT_EQ(run.errors, "");
}

TEST_F(FailureLinesTest, EveryFailureGivesOneLineOnStandardError) {
  struct Case {
    std::string what;
    std::string keys;
    std::string handOff;  // CHAIN.EZ, when there is one
    const char* program;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a file the system names, with the system's message", "", "\"C:GONE\",25,8,80\r\n",
       "ixorder", "ixorder: C:GONE.HDR (" + pathOf("GONE.HDR") + "): No such file or directory"},
      {"a text file cut short", "", "\"C:STOCK\",25\r\n", "ixorder",
       "ixorder: CHAIN.EZ: the file ends before all the items that are read from it"},
      {"a hand-off that names no database", "", "\"C:STO*CK\",25,8,80\r\n", "ixorder",
       "ixorder: CHAIN.EZ names \"C:STO*CK\", not a database such as C:STOCK"},
      {"no more to say than the message, which names the fault", "C\nBAD\n", "", "kartei",
       "kartei: Bad layout file C:BAD.HDR: no fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    removeFile("CHAIN.EZ");
    writeFile("BAD.HDR", textFileBytes(""));
    if (!c.handOff.empty()) writeFile("CHAIN.EZ", textFileBytes(c.handOff));
    ProgramRun run = runHeadless(directory(), c.keys, "", builtProgram(c.program));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, c.line + "\n");
  }
}

TEST_F(FailureLinesTest, ADriveThatIsNoDirectoryIsABadCommandLine) {
  fs::create_directory(directory() / "data");
  writeFile("data/STOCK.HDR", textFileBytes(kStockLayout));
  writeFile("data/STOCK.INX", textFileBytes("\\\r\n"));
  writeFile("notes.txt", "a file");
  struct Case {
    std::string drive;
    int status;
    std::string errors;  // how standard error begins
  };
  const std::vector<Case> cases = {
      {"C=nowhere", 2, "kartei: --drive C=nowhere: No such file or directory\n"},
      {"C=notes.txt", 2, "kartei: --drive C=notes.txt: not a directory\n"},
      {"C=notes.txt/data", 2, "kartei: --drive C=notes.txt/data: Not a directory\n"},
      // A relative drive lies in the current directory: STOCK is opened there.
      {"c=data", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    ProgramRun run =
        runHeadless(directory(), kOpenStock + "{F8}{SNAP}\n" + kEndRun, "--drive " + c.drive);
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.errors.starts_with(c.errors)) << run.errors;
    EXPECT_EQ(contains(run.screens, "THE RECORD LAYOUT"), c.status == 0) << run.screens;
  }
}

TEST_F(FailureLinesTest, TheSortProgramStartedByHandSaysWhoStartsIt) {
  ProgramRun run = runHeadless(directory(), "", "", builtProgram("ixorder"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errors,
            "ixorder: ixorder is started by kartei's SOR command, which hands it the database in "
            "CHAIN.EZ; there is none in " +
                fs::canonical(directory()).string() + "\n");
  EXPECT_EQ(run.screens, "") << "no screen is set up";
  EXPECT_EQ(runHeadless(directory(), "", "--help", builtProgram("ixorder")).status, 0);
}

}  // namespace
}  // namespace kartei::testing
