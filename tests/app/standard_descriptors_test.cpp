// The built programs started with standard input, output or error closed,
// as from a cron job or a daemon: no file they open takes the place of
// one, so every file ends as in a run with all three open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/program_binary.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

struct Mode {
  const char* name;
  std::string keys;       // for the screen in headless mode; none for a tool
  std::string arguments;  // the tools' arguments
};

const std::vector<Mode> kModes = {
    {"Screen", kOpenStock + "{F1}WASHERS\n9\nY\n\n" + kEndRun, ""},
    {"SortThroughIxorder", kOpenStock + "{F7}NAME\nD\n" + kEndRun, ""},
    {"Check", "", "--check C:STOCK"},
    {"Repair", "", "--repair C:STOCK"},
    {"Export", "", "--export C:STOCK --to out.csv"},
    {"Import", "", "--import C:STOCK --from rows.csv"},
    {"RefusedImport", "", "--import C:STOCK --from bad.csv"},
};

// The files of `directory` by name, but the captured standard output and error.
std::map<std::string, std::string> filesOf(const fs::path& directory) {
  std::map<std::string, std::string> files = filesIn(directory);
  files.erase("output.txt");
  files.erase("errors.txt");
  return files;
}

// Which of the standard descriptors are closed, as redirections of the shell.
struct Closed {
  const char* name;
  std::string redirections;
};
const std::vector<Closed> kClosed = {{"InputClosed", "0<&-"},
                                     {"OutputClosed", "1>&-"},
                                     {"ErrorClosed", "2>&-"},
                                     {"OutputAndErrorClosed", "1>&- 2>&-"},
                                     {"AllClosed", "0<&- 1>&- 2>&-"}};

// Runs kartei in `directory` in `mode` with the descriptors that
// `redirections` close closed.
void runClosing(const fs::path& directory, const Mode& mode, const std::string& redirections) {
  writeFile(directory / "keys.txt", mode.keys);
  std::string command = "cd '" + directory.string() + "' && KARTEI_TODAY=" + kTestDateText + " '" +
                        builtProgram("kartei").string() + "' ";
  command += mode.keys.empty() ? mode.arguments : "--keys keys.txt --screen-out screens.txt";
  command += " >output.txt 2>errors.txt </dev/null " + redirections;
  ASSERT_NE(std::system(command.c_str()), -1);
}

class StandardDescriptorsTest : public ::testing::TestWithParam<std::tuple<Mode, Closed>> {};

TEST_P(StandardDescriptorsTest, AClosedOneTakesNoFileOfTheRun) {
  const auto& [mode, closed] = GetParam();
  std::map<std::string, std::string> expected;
  for (const bool closing : {false, true}) {
    TemporaryDirectory directory;
    ASSERT_EQ(runHeadless(directory.path(), kThreeRecords).status, 0);
    directory.writeFile("rows.csv", "NAME,QTY#\r\nPINS,3000\r\n");
    directory.writeFile("bad.csv", "NOPE\r\nx\r\n");
    runClosing(directory.path(), mode, closing ? closed.redirections : "");
    if (!closing) {
      expected = filesOf(directory.path());
      continue;
    }
    EXPECT_EQ(filesOf(directory.path()), expected);
    EXPECT_EQ(runMode(directory.path(), "--check C:STOCK").out, "C:STOCK: no faults\n");
  }
}

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }
void PrintTo(const Closed& closed, std::ostream* out) { *out << closed.name; }

std::string caseName(const ::testing::TestParamInfo<std::tuple<Mode, Closed>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(EveryMode, StandardDescriptorsTest,
                         ::testing::Combine(::testing::ValuesIn(kModes),
                                            ::testing::ValuesIn(kClosed)),
                         caseName);

}  // namespace
}  // namespace kartei::testing
