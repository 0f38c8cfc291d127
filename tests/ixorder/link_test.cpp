// Links in a data directory: whatever a link where a file of the programs
// belongs points at (nothing, a file or a directory outside), the programs
// neither read nor write through it nor put a file in its place; they end
// through the failure report naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ixorder/sort_program.h"
#include "tests/app/program_binary.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

// What the link points at, outside the data directory.
enum class Target { Nothing, File, Directory };

// One row of the table of uses: the run made while a link stands in the place of one file, and the
// words that name the case in a failure message.
struct Use {
  const char* what;
  std::string file;  // the file whose place the link takes
  std::function<Ending()> action;
};

// These tests run on the system's disk, because the disk in memory has no links. The outside
// directory is a second temporary one, so what a run does through a link can be told apart from
// what it does in the data directory.
class LinkTest : public DialogueTest {
 protected:
  LinkTest() : DialogueTest(DiskKind::SystemDirectory) {
    fs::create_directories(outside_ / "directory");
  }

  // Puts a link to `target` (created as the case says) in place of `file`.
  void placeLink(const std::string& file, Target target) {
    // The name "missing" is never created, so that link dangles. A program that opened it for
    // creation and followed it would make the file outside.
    const fs::path pointed = target == Target::Nothing ? outside_ / "missing"
                             : target == Target::File  ? outside_ / "file"
                                                       : outside_ / "directory";
    if (target == Target::File) outside_.writeFile("file", kOutsideBytes);
    // The name must be free first, since create_symlink fails on one that exists.
    removeFile(file);
    fs::create_symlink(pointed, directory() / file);
  }

  // Every file below the outside directory with its bytes.
  std::string outsideListing() const {
    // Names are listed as well as bytes, so an empty file or a new directory outside changes the
    // listing too.
    std::string listing;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(outside_.path())) {
      listing += entry.path().string() + "\n";
      if (entry.is_regular_file())
        listing += outside_.fileBytes(fs::relative(entry.path(), outside_.path())) + "\n";
    }
    return listing;
  }

  // Neither drops old keys nor restarts, so a caller that runs more than once does both first.
  Ending program(const std::string& keys) {
    typeKeys(keys);
    return runProgram();
  }

  static constexpr const char* kOutsideBytes = "not kartei's";
  TemporaryDirectory outside_;
};

TEST_F(LinkTest, ALinkInPlaceOfAFileIsRefusedAndNothingOutsideIsWritten) {
  const auto sort = [this] { return run([](ProgramState& state) { runSortProgram(state); }); };
  const std::vector<Use> uses = {
      {"opening reads the layout", "STOCK.HDR", [this] { return program(kOpenStock); }},
      {"opening locks the data", "STOCK.DTA", [this] { return program(kOpenStock); }},
      {"opening reads the index", "STOCK.INX", [this] { return program(kOpenStock); }},
      {"LIS saves a format", "SALES.RPT",
       [this] { return program(kOpenStock + "{F6}NAME\n\nY\nSALES\n"); }},
      {"the start reads the printer's control", "PRT.CTL", [this] { return program(""); }},
      {"the start reads the hand-off", "CHAIN.EZ", [this] { return program(""); }},
      {"SOR writes the hand-off", "CHAIN.EZ", [this] { return program(kOpenStock + "{F7}"); }},
      {"ixorder reads the hand-off", "CHAIN.EZ", sort},
  };
  // The database is made once through the dialogue and its bytes are kept, so that each case below
  // starts from the same three files.
  ASSERT_EQ(program(kThreeRecords), Ending::Ended);
  std::vector<std::pair<std::string, std::string>> database;
  for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"})
    database.emplace_back(name, fileBytes(name));

  for (const Use& use : uses) {
    // Eight uses with three targets each make 24 cases.
    for (Target target : {Target::Nothing, Target::File, Target::Directory}) {
      SCOPED_TRACE(std::string(use.what) + ", a link to " +
                   (target == Target::Nothing ? "nothing"
                    : target == Target::File  ? "a file"
                                              : "a directory"));
      // Clears what the case before left, its link included, before the database is written back.
      // Otherwise writeFile could meet a link in the place of a database file.
      emptyDirectory(directory());
      for (const auto& [name, bytes] : database) writeFile(name, bytes);
      placeLink(use.file, target);
      // The link's own text is read before the run, so that a link replaced by another one would
      // show up afterwards.
      const fs::path pointed = fs::read_symlink(directory() / use.file);
      const std::string before = outsideListing();
      // A run that failed may have left keys unread, and they would be taken as answers in the
      // next case.
      dropKeys();
      restart();

      EXPECT_EQ(use.action(), Ending::Failed);
      EXPECT_EQ(lastFailure(), "Bad file name");
      EXPECT_NE(lastFailureDetail().find(use.file + " ("), std::string::npos)
          << lastFailureDetail();
      EXPECT_NE(lastFailureDetail().find(": a symbolic link, not followed in a data directory"),
                std::string::npos)
          << lastFailureDetail();
      EXPECT_EQ(outsideListing(), before) << "nothing outside is created or written";
      // symlink_status looks at the link itself; status would follow it, and would find nothing
      // for the dangling one.
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(directory() / use.file)));
      EXPECT_EQ(fs::read_symlink(directory() / use.file), pointed) << "the link stays in its place";
    }
  }
}

// Both names end in HDR, but only REAL.HDR is a regular file. Row 8 must be blank, though the
// link's target exists and could be read.
TEST_F(LinkTest, ListingsLeaveLinksOut) {
  writeFile("REAL.HDR", textFileBytes("NAME\r\n 20 \r\n"));
  placeLink("LINKED.HDR", Target::File);
  typeKeys("C\n");
  EXPECT_EQ(runProgram(), Ending::KeysRanOut);
  EXPECT_EQ(screenText(7), "REAL");
  EXPECT_EQ(screenText(8), "");
}

// Runs the built program as a process of its own, so the exit status and standard error are
// checked here instead of the fixture's record of the failure.
TEST(LinkRunTest, TheBuiltProgramNamesTheLinkOnStandardErrorAndCreatesNothingOutside) {
  TemporaryDirectory data;
  TemporaryDirectory outside;
  ASSERT_EQ(runHeadless(data.path(), kThreeRecords).status, 0);
  fs::remove(data / "STOCK.INX");
  // The link dangles, so the outside directory is empty before the run and must still be empty
  // after it.
  fs::create_symlink(outside / "x.inx", data / "STOCK.INX");

  const ProgramRun run = runHeadless(data.path(), kOpenStock + kEndRun);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(finalScreen(run.screens).find("Bad file name in line "), std::string::npos)
      << run.screens;
  EXPECT_NE(run.errors.find("kartei: C:STOCK.INX (" + (data / "STOCK.INX").string() +
                            "): a symbolic link, not followed in a data directory"),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(outside.entries().empty());
}

}  // namespace
}  // namespace kartei::testing
