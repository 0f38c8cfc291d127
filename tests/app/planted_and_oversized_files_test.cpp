// The built program beside another user of the same machine: files that
// the other user plants in a directory both may write, and files far larger
// than any database of their layout, each met by the owner's run.
//
// The planted files are planted by a second user, kartei-other, which the
// tests make (useradd) and keep for the next run: they need root, as in CI,
// and report themselves skipped elsewhere.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/app/program_binary.h"
#include "tests/app/report_fixture.h"
#include "tests/platform/files/support/file_faults.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOtherUser = "kartei-other";

// The user kartei-other, made when missing; the reason it cannot be, or "".
std::string makeOtherUser() {
  if (::geteuid() != 0)
    return "needs root: it makes the user kartei-other (useradd) and runs as it";
  if (exitStatusOf("command -v useradd >/dev/null && command -v runuser >/dev/null") != 0)
    return "needs useradd and runuser to run as a second user";
  // Tests that run side by side may make it at once: one of them does.
  for (int tries = 0; tries < 20 && !::getpwnam(kOtherUser); ++tries) {
    exitStatusOf(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                 kOtherUser + " 2>/dev/null");
    if (!::getpwnam(kOtherUser)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return ::getpwnam(kOtherUser) ? "" : "useradd could not make the user kartei-other";
}

// Runs the shell `command` in `directory` as kartei-other; its exit status.
int runAsOther(const fs::path& directory, const std::string& command) {
  return exitStatusOf("runuser -u " + std::string(kOtherUser) + " -- sh -c " +
                      quoted("cd " + directory.string() + " && " + command));
}

struct MeasuredRun {
  int status = -1;
  long peakKilobytes = 0;  // the most memory the run held (its resident set)
};

// Runs the shell `command` (which ends by exec-ing the program measured)
// and notes the most memory it held.
MeasuredRun measured(const std::string& command) {
  MeasuredRun run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
    run.peakKilobytes = usage.ru_maxrss;
  }
  return run;
}

// The disk space that the files of `directory` take up (a sparse file only
// what it holds).
std::uintmax_t spaceTakenIn(const fs::path& directory) {
  std::uintmax_t taken = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    struct stat status {};
    if (::lstat(entry.path().c_str(), &status) == 0)
      taken += static_cast<std::uintmax_t>(status.st_blocks) * 512;
  }
  return taken;
}

// Each of `parts` stands in `said`, what the run of case `what` said.
void expectSays(const char* what, const std::string& said, const std::vector<std::string>& parts) {
  for (const std::string& part : parts)
    EXPECT_NE(said.find(part), std::string::npos) << what << ": " << part << "\n" << said;
}

const TestLayout kSales = {{"NAME", 15}, {"AMOUNT#", 8}};

// One file planted, one run of the owner's, and what that run says.
struct Planted {
  const char* what;
  mode_t mode;            // of the shared directory, whose group is kartei-other's
  const char* plant;      // what kartei-other does in it (a shell command)
  std::string keys;       // the keys of a run of the screen; none for a mode
  const char* arguments;  // kartei's, for a mode
  int status;
  std::vector<std::string> says;  // each in what the run shows and writes
  const char* kept;               // a file (from the shared directory) the run leaves as it was
};

class SharedDirectoryTest : public ReportTest {
 protected:
  SharedDirectoryTest() : ReportTest(DiskKind::SystemDirectory) {}

  void SetUp() override {
    if (const std::string reason = makeOtherUser(); !reason.empty()) GTEST_SKIP() << reason;
    makePlantedJournal();
    writeDatabase(kSales, {{"WIDGET", "12"}, {"BOLT", "7.5"}, {"NUT", "3"}});
    writeFormat("SALES", {1, 2});
    for (const char* extension : {".HDR", ".INX", ".DTA"})
      fs::copy_file(directory() / ("STOCK" + std::string(extension)),
                    directory() / ("TEAM" + std::string(extension)));
    writeFile("stock.csv", "NAME,AMOUNT#\nSCREW,1\nWASHER,2\n");
    writeFile("victim", "the owner's own file\n");
  }

  // A journal of the same layout, its checksum sound, that kartei-other
  // made on a database of its own: an ADD at the end cut short by a power
  // cut once the journal was complete. Applied to the owner's database it
  // would cut away its records 2 and 3; it is kept as planted.journal.
  void makePlantedJournal() {
    writeDatabase(kSales, {{"EVIL", "666"}});
    {
      const FaultPlan cut(faults(), kAfterTheDataRecord, FileFault::PowerCut);
      typeKeys(kAddWashers);
      restart();
      runProgram();
    }
    dropKeys();
    ASSERT_FALSE(fileBytes(".STOCK.journal").empty());
    fs::rename(directory() / ".STOCK.journal", directory() / "planted.journal");
  }

  // A directory both users may write, with `mode`, holding the owner's
  // database STOCK and its format SALES.
  fs::path sharedDirectory(mode_t mode) {
    const fs::path shared = directory() / ("shared" + std::to_string(++directories_));
    fs::create_directory(shared);
    for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA", "SALES.RPT"})
      fs::copy_file(directory() / name, shared / name);
    EXPECT_EQ(::chown(shared.c_str(), 0, ::getpwnam(kOtherUser)->pw_gid), 0);
    EXPECT_EQ(::chmod(shared.c_str(), mode), 0);
    return shared;
  }

  // What the owner's run shows and writes: standard output and error, and
  // the final screen of a run of the screen.
  std::pair<int, std::string> ownersRun(const fs::path& shared, const Planted& c) {
    if (c.keys.empty()) {
      const ModeRun run = runMode(shared, c.arguments);
      return {run.status, run.out + run.err};
    }
    // The rows of the screen one after another, so that a message that
    // runs on from one row to the next reads as one.
    const ProgramRun run = runHeadless(shared, c.keys);
    std::string screen;
    for (const std::string& row : linesOf(finalScreen(run.screens))) screen += row;
    return {run.status, run.errors + screen};
  }

 private:
  int directories_ = 0;
};

TEST_F(SharedDirectoryTest, AFilePlantedByAnotherUserIsNeverOpenedNorApplied) {
  const Planted cases[] = {
      {"a journal with a sound checksum, in a directory with the sticky bit",
       01777,
       "cp ../planted.journal .STOCK.journal",
       kOpenStock,
       "",
       1,
       {"C:.STOCK.journal", "is never applied to C:STOCK: it belongs to kartei-other"},
       "STOCK.DTA"},
      {"the same journal, checked",
       01777,
       "cp ../planted.journal .STOCK.journal",
       "",
       "--check C:STOCK",
       1,
       {"C:.STOCK.journal", "belongs to kartei-other", "never applied",
        "its owner or the directory's must set it aside: mv"},
       ".STOCK.journal"},
      {"an empty journal, before an ADD",
       01777,
       "touch .STOCK.journal",
       kOpenStock + "{F1}SCREW\n1\nY\n\n" + kEndRun,
       "",
       1,
       {"C:.STOCK.journal", "is never applied to C:STOCK: it belongs to kartei-other"},
       "STOCK.INX"},
      {"an empty .DTA that all may write, before the owner defines PARTS",
       01777,
       "touch PARTS.DTA && chmod 666 PARTS.DTA",
       "",
       "--import C:PARTS --from ../stock.csv --define",
       1,
       {"Permission Denied", "C:PARTS.DTA", "belongs to kartei-other",
        "in a directory with the sticky bit"},
       "PARTS.DTA"},
      {"the same .DTA in a directory without the sticky bit that every user may write",
       0777,
       "touch PARTS.DTA && chmod 666 PARTS.DTA",
       "",
       "--import C:PARTS --from ../stock.csv --define",
       1,
       {"Permission Denied", "C:PARTS.DTA", "in a directory that every user may write"},
       "PARTS.DTA"},
      {"a link as LPT1.PRN to a file of the owner's",
       01777,
       "ln -s ../victim LPT1.PRN",
       kPrintSales,
       "",
       1,
       {"Device Fault", "LPT1.PRN: a symbolic link, not followed"},
       "../victim"},
      {"an LPT1.PRN of another user's that every user may write",
       01777,
       "touch LPT1.PRN && chmod 666 LPT1.PRN",
       kPrintSales,
       "",
       1,
       {"Permission Denied", "printer: LPT1.PRN belongs to kartei-other"},
       "LPT1.PRN"},
      {"the owner's own database in a directory with the sticky bit",
       01777,
       "true",
       "",
       "--import C:STOCK --from ../stock.csv",
       0,
       {"C:STOCK: 2 records added"},
       nullptr},
      {"a group's database in its own directory without the sticky bit",
       02775,
       "cp ../TEAM.HDR ../TEAM.INX ../TEAM.DTA . && chmod g+w TEAM.HDR TEAM.INX TEAM.DTA",
       "",
       "--import C:TEAM --from ../stock.csv",
       0,
       {"C:TEAM: 2 records added"},
       nullptr},
  };
  for (const Planted& c : cases) {
    const fs::path shared = sharedDirectory(c.mode);
    ASSERT_EQ(runAsOther(shared, c.plant), 0) << c.what;
    const std::string kept = c.kept ? readFile(shared / c.kept) : "";
    const auto [status, said] = ownersRun(shared, c);
    EXPECT_EQ(status, c.status) << c.what << "\n" << said;
    expectSays(c.what, said, c.says);
    if (c.kept) {
      EXPECT_EQ(readFile(shared / c.kept), kept) << c.what;
    }
    std::printf("%s:\n%s\n", c.what, said.c_str());
  }
}

TEST_F(SharedDirectoryTest, NewFilesTakeTheUmaskSoThatTheGroupMayWriteThem) {
  const fs::path shared = sharedDirectory(02770);
  const mode_t before = ::umask(007);
  const ModeRun run = runMode(shared, "--import C:PARTS --from ../stock.csv --define");
  ::umask(before);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name : {"PARTS.HDR", "PARTS.INX", "PARTS.DTA"}) {
    struct stat status {};
    ASSERT_EQ(::stat((shared / name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_mode & 0777, 0660u) << name;
    EXPECT_EQ(status.st_gid, ::getpwnam(kOtherUser)->pw_gid) << name << ": the directory's group";
  }
}

// One file far larger than its layout's bound, and a run that reads no
// more than the bound of it.
struct Oversized {
  const char* what;
  const char* make;  // the shell command that makes it, in the database's directory
  const char* arguments;
  int status;
  std::vector<std::string> says;
  const char* absent;  // a file the run must not leave; none when empty
};

class OversizedFileTest : public ReportTest {
 protected:
  OversizedFileTest() : ReportTest(DiskKind::SystemDirectory) {}
};

TEST_F(OversizedFileTest, IsNeverReadPastTheBoundOfItsLayout) {
  // Far more than a run needs, and far less than the files.
  constexpr long kMostKilobytes = 256 * 1024;
  constexpr std::uintmax_t kMostSpace = 4 * 1024 * 1024;
  const Oversized cases[] = {
      {"a sparse .DTA of 2 GiB, altered",
       "truncate -s 2G STOCK.DTA",
       "--alter C:STOCK --length NAME=20",
       1,
       {"C:STOCK is damaged",
        "C:STOCK.DTA is 2147483648 bytes, more than the 240000 of the largest",
        "the bytes past them are not read"},
       "STOCK.DT1"},
      {"a sparse .INX of 1 GiB, repaired",
       "truncate -s 1G STOCK.INX",
       "--repair C:STOCK",
       0,
       {"C:STOCK.INX is 1073741824 bytes, more than the 80000 of the largest",
        "the old index it keeps ends there", "C:STOCK: no faults"},
       ""},
      {"a sparse .DTA of 1 GiB, repaired",
       "truncate -s 1G STOCK.DTA",
       "--repair C:STOCK",
       1,
       {"the repair reads none of the bytes past them", "truncate -s 240000"},
       ""},
      {"a sparse journal of 3 GiB, at an opening",
       "truncate -s 3G .STOCK.journal",
       "--import C:STOCK --from stock.csv",
       1,
       {"C:.STOCK.journal"},
       ""},
  };
  for (const Oversized& c : cases) {
    for (const char* name : {".STOCK.journal", "STOCK.BAK", "STOCK.DT1"}) removeFile(name);
    writeDatabase(kSales, {{"WIDGET", "12"}, {"BOLT", "7.5"}, {"NUT", "3"}});
    writeFile("stock.csv", "NAME,AMOUNT#\nSCREW,1\n");
    ASSERT_EQ(exitStatusOf("cd " + quoted(directory().string()) + " && " + c.make), 0) << c.what;
    const MeasuredRun run =
        measured("cd " + quoted(directory().string()) + " && exec " +
                 quoted(builtProgram("kartei").string()) + " " + c.arguments + " >said.txt 2>&1");
    const std::string said = fileBytes("said.txt");
    removeFile("said.txt");
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << said;
    expectSays(c.what, said, c.says);
    EXPECT_LT(run.peakKilobytes, kMostKilobytes) << c.what;
    EXPECT_LT(spaceTakenIn(directory()), kMostSpace) << c.what << ": nothing dense is written";
    if (*c.absent) {
      EXPECT_FALSE(fileExists(c.absent)) << c.what;
    }
    std::printf("%s (%ld KB at most):\n%s\n", c.what, run.peakKilobytes, said.c_str());
  }
}

}  // namespace
}  // namespace kartei::testing
