// The real programs handing a database over and back: kartei's SOR starts
// ixorder, which sorts and starts kartei again, in headless mode with one
// key file and one screen-out file for both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"
#include "tests/record_database.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kBinaries = KARTEI_BINARY_DIR;

// Defines C:STOCK (NAME 20, QTY# 5) and adds three records, as typed at
// the start of kartei; the menu follows.
const std::string kDefineAndAdd =
    "C\nSTOCK\nY\nNAME\n20\nQTY#\n5\n\n\n"
    "{F1}NUTS\n40\nY\nBOLTS\n7\nY\nSCREWS\n120\nY\n\n";

// The keys with each line feed made a CR LF pair.
std::string withCarriageReturns(const std::string& keys) {
  std::string result;
  for (char c : keys) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

struct Finished {
  int status;
  std::string errors;  // standard error
};

// A temporary directory as the current directory, with drive C in its
// subdirectory c.
class RoundTripTest : public ::testing::Test {
 protected:
  RoundTripTest() {
    std::random_device random;
    directory_ = fs::temp_directory_path() /
                 ("kartei-trip-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(directory_ / "c");
  }
  ~RoundTripTest() override {
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
  }

  fs::path driveC() const { return directory_ / "c"; }
  fs::path path(const std::string& name) const { return directory_ / name; }

  std::string read(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }
  void write(const fs::path& file, const std::string& bytes) const {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

  // Runs `binary` headless in the directory with `keys`; the shell notes
  // the exit status.
  Finished runHeadless(const fs::path& binary, const std::string& keys) const {
    write(path("keys.txt"), keys);
    std::string command = "cd '" + directory_.string() + "' && '" + binary.string() +
                          "' --drive 'C=" + driveC().string() +
                          "' --keys keys.txt --screen-out screen.txt 2> errors.txt; echo $? > "
                          "status.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return {std::stoi(read(path("status.txt"))), read(path("errors.txt"))};
  }

  // The header lines of the snapshots in screen.txt.
  std::vector<std::string> snapshotHeaders() const {
    std::vector<std::string> headers;
    std::istringstream lines(read(path("screen.txt")));
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("--- screen ")) headers.push_back(line);
    return headers;
  }

 private:
  fs::path directory_;
};

TEST_F(RoundTripTest, SortHandsTheDatabaseToIxorderAndBack) {
  struct Case {
    const char* what;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"F7, line feeds", kDefineAndAdd + "{SNAP}{F7}{SNAP}QTY#\nD\n{SNAP}{F10}Y\n"},
      // The line feed of the Enter before each hand-over is no Enter of its own.
      {"SOR typed, CR LF pairs",
       withCarriageReturns(kDefineAndAdd + "{SNAP}SOR\n{SNAP}QTY#\nD\n{SNAP}END\nY\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(driveC());
    fs::create_directories(driveC());
    Finished finished = runHeadless(kBinaries / "kartei", c.keys);
    EXPECT_EQ(finished.status, 0) << finished.errors;
    // By quantity, descending: SCREWS 120, NUTS 40, BOLTS 7.
    EXPECT_EQ(read(driveC() / "STOCK.INX"), wholeBlocks("SC120003NU400001BO7 0002\\       "));
    EXPECT_FALSE(fs::exists(path("CHAIN.EZ")));

    std::vector<std::string> headers = snapshotHeaders();
    ASSERT_EQ(headers.size(), 4u) << read(path("screen.txt"));
    const std::vector<std::string> numbers = {"1", "2", "3", "final"};
    for (std::size_t i = 0; i < headers.size(); ++i)
      EXPECT_TRUE(headers[i].starts_with("--- screen " + numbers[i] + " beeps 0 ")) << headers[i];

    // Each snapshot is its header and 25 rows: the second one is ixorder's.
    std::istringstream lines(read(path("screen.txt")));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u * 26u);
    EXPECT_TRUE(rows[26 + 1].find("SORTING STOCK") != std::string::npos) << rows[26 + 1];
    EXPECT_TRUE(rows[26 + 25].starts_with("Sort on which field:")) << rows[26 + 25];
    EXPECT_TRUE(rows[52 + 1].starts_with("FILE:STOCK")) << rows[52 + 1];
  }
}

TEST_F(RoundTripTest, WithoutIxorderBesideItKarteiFailsAndTheNextStartIsNormal) {
  fs::create_directories(path("alone"));
  fs::path kartei = path("alone") / "kartei";
  fs::copy_file(kBinaries / "kartei", kartei);

  Finished finished = runHeadless(kartei, kDefineAndAdd + "{F7}");
  EXPECT_EQ(finished.status, 1);
  std::string screens = read(path("screen.txt"));
  EXPECT_TRUE(std::regex_search(screens, std::regex("File not found in line [0-9]+ ")))
      << screens;
  EXPECT_EQ(read(path("CHAIN.EZ")), textFileBytes("\"C:STOCK\",25,8,80\r\n"));
  EXPECT_EQ(read(driveC() / "STOCK.INX"), wholeBlocks("NU400001BO7 0002SC120003\\       "));

  // The hand-off is read and deleted; the drive question follows the banner.
  finished = runHeadless(kartei, "");
  EXPECT_EQ(finished.status, 3) << finished.errors;
  EXPECT_FALSE(fs::exists(path("CHAIN.EZ")));
  EXPECT_TRUE(read(path("screen.txt")).find("Which drive (ABCD) has the Data:") !=
              std::string::npos);
}

}  // namespace
}  // namespace kartei::testing
