// The real programs handing a database over and back: kartei's SOR starts
// ixorder, which sorts and starts kartei again, in headless mode with one
// key file and one screen-out file for both.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/file_test_support.h"
#include "tests/fixture.h"
#include "tests/program_binary.h"
#include "tests/stock_keys.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

// Defines C:STOCK and adds three records, as typed at the start of
// kartei; the menu follows.
const std::string kDefineAndAdd = kDefineStock + kAddThree;

// The keys with each line feed made a CR LF pair.
std::string withCarriageReturns(const std::string& keys) {
  std::string result;
  for (char c : keys) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

// A temporary directory as the current directory, with drive C in its
// subdirectory c.
class RoundTripTest : public ::testing::Test {
 protected:
  RoundTripTest() { fs::create_directories(driveC()); }

  fs::path driveC() const { return directory_ / "c"; }
  fs::path path(const std::string& name) const { return directory_ / name; }

  // Runs `program` headless in the directory with `keys`, drive C on c.
  ProgramRun run(const fs::path& program, const std::string& keys) const {
    return runHeadless(directory_.path(), keys, "--drive 'C=" + driveC().string() + "'", program);
  }

 private:
  TemporaryDirectory directory_;
};

TEST_F(RoundTripTest, SortHandsTheDatabaseToIxorderAndBack) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"F7, line feeds", kDefineAndAdd + "{SNAP}{F7}{SNAP}QTY#\nD\n{SNAP}" + kEndRun},
      // The line feed of the Enter before each hand-over is no Enter of its own.
      {"SOR typed, CR LF pairs",
       withCarriageReturns(kDefineAndAdd + "{SNAP}SOR\n{SNAP}QTY#\nD\n{SNAP}END\nY\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(driveC());
    fs::create_directories(driveC());
    ProgramRun finished = run(builtProgram("kartei"), c.keys);
    EXPECT_EQ(finished.status, 0) << finished.errors;
    // By quantity, descending: SCREWS 120, NUTS 40, BOLTS 7.
    EXPECT_EQ(readFile(driveC() / "STOCK.INX"),
              filledToBlocks("SC120003NU400001BO7 0002\\       "));
    EXPECT_FALSE(fs::exists(path("CHAIN.EZ")));

    std::vector<std::string> headers = snapshotHeaders(finished.screens);
    ASSERT_EQ(headers.size(), 4u) << finished.screens;
    const std::vector<std::string> numbers = {"1", "2", "3", "final"};
    for (std::size_t i = 0; i < headers.size(); ++i)
      EXPECT_TRUE(headers[i].starts_with("--- screen " + numbers[i] + " beeps 0 ")) << headers[i];

    // Each snapshot is its header and 25 rows: the second one is ixorder's.
    const std::vector<std::string> rows = linesOf(finished.screens);
    ASSERT_EQ(rows.size(), 4u * 26u);
    EXPECT_TRUE(rows[26 + 1].find("SORTING STOCK") != std::string::npos) << rows[26 + 1];
    EXPECT_TRUE(rows[26 + 25].starts_with("Sort on which field:")) << rows[26 + 25];
    EXPECT_TRUE(rows[52 + 1].starts_with("FILE:STOCK")) << rows[52 + 1];
  }
}

TEST_F(RoundTripTest, WithoutIxorderBesideItKarteiFailsAndTheNextStartIsNormal) {
  fs::create_directories(path("alone"));
  fs::path kartei = path("alone") / "kartei";
  fs::copy_file(builtProgram("kartei"), kartei);

  ProgramRun finished = run(kartei, kDefineAndAdd + "{F7}");
  EXPECT_EQ(finished.status, 1);
  EXPECT_TRUE(std::regex_search(finished.screens, std::regex("File not found in line [0-9]+ ")))
      << finished.screens;
  EXPECT_EQ(readFile(path("CHAIN.EZ")), textFileBytes("\"C:STOCK\",25,8,80\r\n"));
  EXPECT_EQ(readFile(driveC() / "STOCK.INX"), filledToBlocks("NU400001BO7 0002SC120003\\       "));

  // The hand-off is read and deleted; the drive question follows the banner.
  finished = run(kartei, "");
  EXPECT_EQ(finished.status, 3) << finished.errors;
  EXPECT_FALSE(fs::exists(path("CHAIN.EZ")));
  EXPECT_TRUE(finished.screens.find("Which drive (ABCD) has the Data:") != std::string::npos);
}

}  // namespace
}  // namespace kartei::testing
