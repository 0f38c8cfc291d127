// The built program in headless mode: exit statuses and the final screen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/kartei_modes.h"
#include "tests/app/program_binary.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {
namespace {

class BinaryTest : public DialogueTest {
 protected:
  BinaryTest() : DialogueTest(DiskKind::SystemDirectory) {}
  std::vector<std::string> finalRows(const ProgramRun& run) {
    return linesOf(finalScreen(run.screens));
  }
};

// The shared libraries that a program names for its start, as readelf
// lists them, one a line.
std::string startLibraries(const std::string& program) {
  return outputOf("readelf -d " + quoted(builtProgram(program).string()) +
                  " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
}

TEST(StartLibraries, EachStartLoadsOnlyWhatItsProgramUses) {
  // SQLite and libxlsxwriter are loaded by their exports, ncursesw by a run
  // on a terminal, the sheets' libraries by kartei-print alone.
  for (const std::string program : {"kartei", "ixorder"}) {
    const std::string libraries = startLibraries(program);
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << program << ":\n" << libraries;
    for (const char* unused : {"libsqlite3", "libxlsxwriter", "libncursesw", "libtinfo", "libcairo",
                               "libpango", "libfontconfig", "libcups"})
      EXPECT_EQ(libraries.find(unused), std::string::npos) << program << ":\n" << libraries;
  }
  EXPECT_NE(startLibraries("kartei-print").find("libcairo"), std::string::npos);
}

TEST_F(BinaryTest, EmptyKeysShowTheBannerAndTheDriveQuestion) {
  ProgramRun run = runHeadless(directory(), "");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.screens.substr(0, run.screens.find('\n')),
            "--- screen final beeps 0 cursor 25,33 ---");
  auto rows = finalRows(run);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(
      rows[0], std::string(25, ' ') + "\u2554" +
                   [] {
                     std::string line;
                     for (int i = 0; i < 27; ++i) line += "\u2550";
                     return line;
                   }() +
                   "\u2557" + std::string(26, ' '));
  EXPECT_EQ(rows[24], "Which drive (ABCD) has the Data:_" + std::string(47, ' '));
}

TEST_F(BinaryTest, FortyColumnsAndTheHandOffIsDeleted) {
  writeFile("PRT.CTL", textFileBytes("/40\r\n"));
  writeFile("CHAIN.EZ", textFileBytes("\"C:STOCK\",26,8,80\r\n"));
  ProgramRun run = runHeadless(directory(), "");
  EXPECT_EQ(run.status, 3);
  auto rows = finalRows(run);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[24], "Which drive (ABCD) has the Data:_" + std::string(7, ' '));
  EXPECT_FALSE(fileExists("CHAIN.EZ"));
}

TEST_F(BinaryTest, SnapshotsAndEnd) {
  writeEmptyStock();
  ProgramRun run = runHeadless(directory(), "x{SNAP}" + kOpenStock + "{F8}{SNAP}\n" + kEndRun);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screens.substr(0, run.screens.find('\n')), "--- screen 1 beeps 1 cursor 25,33 ---");
  std::size_t second = run.screens.find("--- screen 2 beeps 0 cursor 25,16 ---");
  ASSERT_NE(second, std::string::npos) << run.screens;
  EXPECT_NE(run.screens.find("THE RECORD LAYOUT", second), std::string::npos);
  EXPECT_NE(run.screens.find("--- screen final beeps 0 cursor 24,1 ---"), std::string::npos);
}

// Every signal sent to end the program ends it as Break: the failure
// report, the files closed, status 1.
TEST_F(BinaryTest, ASignalWhileWaitingForKeysEndsAsBreak) {
  for (const char* signal : {"TERM", "QUIT", "USR1", "ALRM", "RTMIN"}) {
    // The keys come from a pipe that stays open; once the first snapshot is
    // written the program waits for a key, with its handlers in place.
    writeFile("signal.sh",
              "rm -f keys screens.txt\n"
              "mkfifo keys\n"
              "'" +
                  builtProgram("kartei").string() +
                  "' --keys keys --screen-out screens.txt 2>errors.txt &\n"
                  "pid=$!\n"
                  "exec 3>keys\n"
                  "printf '{SNAP}' >&3\n"
                  "until grep -q 'screen 1' screens.txt 2>/dev/null; do sleep 0.05; done\n"
                  "kill -" +
                  signal +
                  " $pid\n"
                  "wait $pid\n"
                  "echo $? > status.txt\n");
    std::string command = "cd '" + directory().string() + "' && bash signal.sh";
    ASSERT_EQ(std::system(command.c_str()), 0) << signal;
    EXPECT_EQ(fileBytes("status.txt"), "1\n") << signal;
    EXPECT_NE(fileBytes("screens.txt").find("Break in line"), std::string::npos) << signal;
    EXPECT_EQ(fileBytes("errors.txt"), "kartei: Break\n") << signal;
  }
}

// With no terminal at all (a session of its own, the standard descriptors
// on files), the program ends as "Device I/O Error" with its reason on one
// line of standard error, and writes nothing on standard output.
TEST_F(BinaryTest, WithoutAnyTerminalEndsAsDeviceIOErrorWritingNothing) {
  const std::string command = "cd " + quoted(directory().string()) + " && setsid -w " +
                              quoted(builtProgram("kartei").string()) +
                              " </dev/null >out.txt 2>errors.txt";
  EXPECT_EQ(exitStatusOf(command), 1);
  EXPECT_EQ(fileBytes("out.txt"), "");
  EXPECT_EQ(fileBytes("errors.txt"),
            "kartei: Device I/O Error: no terminal to draw on (/dev/tty: No such device or "
            "address); headless mode (--keys FILE) needs none\n");
}

// A bad command line is one line saying what is wrong and where to read
// more, never the whole usage; --help and --version go to standard output.
TEST_F(BinaryTest, CommandLine) {
  struct Case {
    const char* program;
    const char* arguments;
    int status;
    const char* errors;  // standard error, exactly
  };
  const Case cases[] = {
      {"kartei", "--help", 0, ""},
      {"kartei", "--version", 0, ""},
      {"kartei", "--bogus", 2, "kartei: unknown option: --bogus\nTry 'kartei --help'.\n"},
      {"kartei", "--drive E=/tmp", 2,
       "kartei: --drive wants X=DIR with X one of A to D\nTry 'kartei --help'.\n"},
      {"kartei", "--printer", 2, "kartei: --printer needs a value\nTry 'kartei --help'.\n"},
      {"ixorder", "--bogus", 2, "ixorder: unknown option: --bogus\nTry 'ixorder --help'.\n"},
      {"ixorder", "--check C:STOCK", 2, "ixorder: the modes are kartei's\nTry 'ixorder --help'.\n"},
  };
  for (const Case& c : cases) {
    ModeRun run = runMode(directory(), c.arguments, builtProgram(c.program));
    EXPECT_EQ(run.status, c.status) << c.program << " " << c.arguments;
    EXPECT_EQ(run.err, c.errors) << c.program << " " << c.arguments;
    EXPECT_EQ(run.out.empty(), c.status != 0) << c.program << " " << c.arguments;
  }
}

// A mode whose report cannot be written (standard output on a full disk)
// fails, saying so, though what it did stands.
TEST_F(BinaryTest, AReportThatCannotBeWrittenIsAFailure) {
  writeFile("rows.csv", "NAME,QTY#\r\nNUTS,40\r\n");
  ASSERT_EQ(runMode(directory(), "--import C:STOCK --from rows.csv --define").status, 0);
  const std::string errors = (directory() / "errors.txt").string();
  const int status = exitStatusOf("cd " + quoted(directory().string()) + " && " +
                                  quoted(builtProgram("kartei").string()) +
                                  " --check C:STOCK >/dev/full 2>" + quoted(errors));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(fileBytes("errors.txt"),
            "kartei: Disk full\nkartei: standard output: No space left on device\n");
}

// kartei's --help shows each of its modes, in the order of their options,
// and ixorder, which has none, refuses each of them as kartei's.
TEST_F(BinaryTest, EveryModeIsKarteisAlone) {
  const std::string help = runMode(directory(), "--help").out;
  std::size_t previous = 0;
  for (const std::string_view option : kKarteiModeOptions) {
    const std::string name(option);
    const std::size_t line = help.find("\n  " + name + " ");
    EXPECT_NE(line, std::string::npos) << name;
    EXPECT_GT(line, previous) << name;
    previous = line;
    const ModeRun refused = runMode(directory(), name + " C:STOCK", builtProgram("ixorder"));
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_EQ(refused.err, "ixorder: the modes are kartei's\nTry 'ixorder --help'.\n") << name;
  }
}

}  // namespace
}  // namespace kartei::testing
