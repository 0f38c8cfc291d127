// The real programs handing a database over and back: kartei's SOR starts
// ixorder, which sorts and starts kartei again, in headless mode with one
// key file and one screen-out file for both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/program_binary.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/ground/file_test_support.h"
#include "transfer/csv_reader.h"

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
  ProgramRun run(const fs::path& program, const std::string& keys,
                 const std::string& options = "") const {
    return runHeadless(directory_.path(), keys, "--drive 'C=" + driveC().string() + "' " + options,
                       program);
  }
  ModeRun tool(const std::string& arguments) const {
    return runMode(directory_.path(), "--drive 'C=" + driveC().string() + "' " + arguments);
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

// kartei, started again by ixorder, takes the counts of the sorted index
// that ixorder hands on with the lock: an ADD right after the sort goes
// into the free entry, which the sort put last, and the database is sound.
TEST_F(RoundTripTest, AnAddAfterTheSortFillsTheFreeEntry) {
  const ProgramRun finished =
      run(builtProgram("kartei"), kDefineAndAdd + "{F3}#2\nDELETE\n\n{F7}QTY#\nD\n" +
                                      "{F1}WASHERS\n9\nY\n\n" + kEndRun);
  ASSERT_EQ(finished.status, 0) << finished.errors;
  // SCREWS 120 and NUTS 40 by quantity, descending; the freed record 2 last.
  EXPECT_EQ(readFile(driveC() / "STOCK.INX"),
            filledToBlocks("SC120003NU400001WA9 0002\\       "));
  const ModeRun check = tool("--check C:STOCK");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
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

// The variables of the locale, set as a case says while it lasts (unset
// where it says nothing) and as they were afterwards.
class LocaleVariables {
 public:
  using Value = std::optional<std::string>;

  LocaleVariables(const Value& all, const Value& collate, const Value& lang) {
    for (const auto& [name, value] :
         {std::pair{"LC_ALL", all}, std::pair{"LC_COLLATE", collate}, std::pair{"LANG", lang}}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? Value(old) : std::nullopt);
      set(name, value);
    }
  }
  ~LocaleVariables() {
    for (const auto& [name, value] : saved_) set(name, value);
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  static void set(const char* name, const Value& value) {
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }

  std::vector<std::pair<const char*, Value>> saved_;
};

// SOR on a text field orders it as the language of the user's locale does
// (LC_ALL, then LC_COLLATE, then LANG): accented letters with their base
// letters in German, N and then Ñ in Spanish; by the codes in the C and
// POSIX locales, in a locale the system lacks, and with --byte-order, which
// kartei hands on to ixorder. Records of one value keep their order.
TEST_F(RoundTripTest, SortingTextsFollowsTheLanguageOfTheLocale) {
  writeFile(path("towns.csv"),
            "TOWN,N#\r\nZ\u00fcrich,1\r\nM\u00e1laga,2\r\nMainz,3\r\nM\u00fcnchen,4\r\n"
            "\u00c4rzte,5\r\nNube,6\r\nAachen,7\r\n\u00d1and\u00fa,8\r\nMainz,9\r\n"
            "Oviedo,10\r\nBerlin,11\r\nMadrid,12\r\n");
  ModeRun imported = tool("--import C:TOWNS --from towns.csv --define");
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::string index = readFile(driveC() / "TOWNS.INX");
  const std::string bytes =
      "Aachen 7, Berlin 11, Madrid 12, Mainz 3, Mainz 9, M\u00fcnchen 4, M\u00e1laga 2, Nube 6, "
      "Oviedo 10, Z\u00fcrich 1, \u00c4rzte 5, \u00d1and\u00fa 8";
  const std::string german =
      "Aachen 7, \u00c4rzte 5, Berlin 11, Madrid 12, Mainz 3, Mainz 9, M\u00e1laga 2, "
      "M\u00fcnchen 4, \u00d1and\u00fa 8, Nube 6, Oviedo 10, Z\u00fcrich 1";
  const std::string spanish =
      "Aachen 7, \u00c4rzte 5, Berlin 11, Madrid 12, Mainz 3, Mainz 9, M\u00e1laga 2, "
      "M\u00fcnchen 4, Nube 6, \u00d1and\u00fa 8, Oviedo 10, Z\u00fcrich 1";
  struct Case {
    std::optional<std::string> all, collate, lang;
    std::string options, order;
    std::string expected;
  };
  const std::optional<std::string> none;
  const std::vector<Case> cases = {
      {none, none, none, "", "A", bytes},
      {none, none, "C", "", "A", bytes},
      {"POSIX", "de_DE.UTF-8", "de_DE.UTF-8", "", "A", bytes},
      {none, none, "C.UTF-8", "", "A", bytes},
      {none, none, "xx_YY.UTF-8", "", "A", bytes},
      {none, none, "de_DE.UTF-8", "", "A", german},
      {none, "de_DE.UTF-8", "es_ES.UTF-8", "", "A", german},
      {none, "es_ES.UTF-8", "de_DE.UTF-8", "", "A", spanish},
      {"es_ES.UTF-8", "de_DE.UTF-8", none, "", "A", spanish},
      {"de_DE.ISO-8859-1", none, none, "", "A", german},
      {none, none, "de_DE.UTF-8", "--byte-order", "A", bytes},
      {none, none, "de_DE.UTF-8", "", "D",
       "Z\u00fcrich 1, Oviedo 10, Nube 6, \u00d1and\u00fa 8, M\u00fcnchen 4, M\u00e1laga 2, "
       "Mainz 3, Mainz 9, Madrid 12, Berlin 11, \u00c4rzte 5, Aachen 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("LC_ALL " + c.all.value_or("-") + " LC_COLLATE " + c.collate.value_or("-") +
                 " LANG " + c.lang.value_or("-") + " " + c.options + " " + c.order);
    writeFile(driveC() / "TOWNS.INX", index);
    {
      const LocaleVariables locale(c.all, c.collate, c.lang);
      const ProgramRun sorted =
          run(builtProgram("kartei"), "C\nTOWNS\n{F7}TOWN\n" + c.order + "\n" + kEndRun, c.options);
      ASSERT_EQ(sorted.status, 0) << sorted.errors;
    }
    // The export goes in slot order, which is now the order of the sort.
    const CsvTable exported = readCsv(tool("--export C:TOWNS --to -").out);
    std::string towns;
    for (std::size_t row = 1; row < exported.records.size(); ++row)
      towns += (row > 1 ? ", " : "") + exported.records[row][0] + " " + exported.records[row][1];
    EXPECT_EQ(towns, c.expected) << "(tools/install-locales makes the locales)";
  }
}

}  // namespace
}  // namespace kartei::testing
