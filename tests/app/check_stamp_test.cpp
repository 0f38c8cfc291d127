// The check stamp beside a database: an opening whose files are exactly as
// a stamp of ours describes them trusts the check that wrote it; any other
// stamp (another user's, one field different, one cut short) and any file
// changed behind kartei's back is checked in full and its damage refused,
// with the message of a database that has no stamp at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/files/check_stamp.h"
#include "tests/platform/ground/file_test_support.h"
#include "tests/app/program_binary.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

// The fault of slot 1 once its prefixes are "XX": only a look at the data
// records finds it, which a trusted stamp spares the opening.
const std::string kPrefixFault =
    "C:STOCK.INX slot 1 has prefixes that do not agree with data record 1";
constexpr int kStockFieldLengths[] = {20, 5};

class CheckStampTest : public ::testing::Test {
 protected:
  CheckStampTest() { EXPECT_EQ(runHeadless(directory_.path(), kWithFreeSlot).status, 0); }

  fs::path path(const std::string& name) const { return directory_ / name; }
  const fs::path& directory_path() const { return directory_.path(); }
  fs::path stampFile() const { return path(".STOCK.checked"); }

  // A change time lies before the clock's present tick once a tick has
  // passed (a tick is 10 ms at the most).
  static void letFilesSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

  // Gives slot 1 the prefixes "XX", the size of the index unchanged.
  void damageIndex() const {
    std::string index = directory_.fileBytes("STOCK.INX");
    index.replace(0, 2, "XX");
    directory_.writeFile("STOCK.INX", index);
  }

  // The stamp that describes the files as they stand: three slots, the
  // first free one slot 2.
  CheckStamp stampOfFiles() const {
    CheckStamp stamp;
    stamp.layoutSum = layoutSumOf(kStockFieldLengths);
    stamp.slotCount = 3;
    stamp.firstFreeSlot = 2;
    bool settled = false;
    EXPECT_EQ(posixFileSystem().identify(path("STOCK.HDR"), stamp.layout, settled), 0);
    EXPECT_EQ(posixFileSystem().identify(path("STOCK.INX"), stamp.index, settled), 0);
    EXPECT_EQ(posixFileSystem().identify(path("STOCK.DTA"), stamp.data, settled), 0);
    return stamp;
  }

  ProgramRun open() const { return runHeadless(directory_.path(), kOpenStock + kEndRun); }

  void expectRefused(const ProgramRun& run) const {
    EXPECT_EQ(run.status, 1);
    std::string screen = finalScreen(run.screens);
    std::erase(screen, '\n');
    EXPECT_TRUE(contains(screen, kPrefixFault)) << run.screens;
  }

 private:
  TemporaryDirectory directory_;
};

TEST_F(CheckStampTest, AnOpeningThatCheckedSettledFilesLeavesTheirStamp) {
  letFilesSettle();
  ASSERT_EQ(open().status, 0);
  const std::optional<CheckStamp> stamp = stampOfBytes("STOCK", readFile(stampFile()));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(*stamp, stampOfFiles());
  EXPECT_EQ(open().status, 0) << "the stamp is trusted, and the files are sound";
  EXPECT_EQ(stampOfBytes("STOCK", readFile(stampFile())), stamp) << "and it stays";
}

// The same bytes in the same place, the size and the modification time set
// back: the change time moves all the same.
TEST_F(CheckStampTest, AFileChangedBehindKarteisBackIsCheckedAndRefused) {
  letFilesSettle();
  ASSERT_EQ(open().status, 0);
  ASSERT_TRUE(fs::exists(stampFile()));
  struct stat before {};
  ASSERT_EQ(::stat(path("STOCK.INX").c_str(), &before), 0);
  damageIndex();
  const utimbuf times{before.st_atime, before.st_mtime};
  ASSERT_EQ(::utime(path("STOCK.INX").c_str(), &times), 0);
  letFilesSettle();
  expectRefused(open());
}

// Stamps planted beside damaged files that look as a check would have left
// them: only the one of ours that matches every field is trusted.
TEST_F(CheckStampTest, OnlyAWholeStampOfOursThatMatchesEveryFieldIsTrusted) {
  damageIndex();
  letFilesSettle();
  const CheckStamp matching = stampOfFiles();
  CheckStamp otherSize = matching;
  ++otherSize.index.size;
  CheckStamp otherTime = matching;
  ++otherTime.data.changedNs;
  CheckStamp otherLayout = matching;
  ++otherLayout.layoutSum;
  CheckStamp tooManySlots = matching;
  tooManySlots.slotCount = 10000;
  CheckStamp freeSlotPastThem = matching;
  freeSlotPastThem.firstFreeSlot = 4;
  const std::string whole = stampBytes("STOCK", matching);
  struct Case {
    const char* what;
    std::string bytes;
    bool trusted;
    std::function<void(const fs::path&)> plant = {};
  };
  const std::vector<Case> cases = {
      {"the matching stamp", whole, true},
      {"a stamp cut short", whole.substr(0, whole.size() - 1), false},
      {"a stamp failing its checksum", whole.substr(0, whole.size() - 1) + "?", false},
      {"a stamp of another database", stampBytes("STOKE", matching), false},
      {"another size", stampBytes("STOCK", otherSize), false},
      {"another change time", stampBytes("STOCK", otherTime), false},
      {"another layout", stampBytes("STOCK", otherLayout), false},
      {"more slots than four digits number", stampBytes("STOCK", tooManySlots), false},
      {"a first free slot past the slots", stampBytes("STOCK", freeSlotPastThem), false},
      {"another user's stamp", whole, false,
       [](const fs::path& stamp) { ASSERT_EQ(::chown(stamp.c_str(), 54321, 54321), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.plant && ::geteuid() != 0) continue;  // only root gives a file to another user
    fs::remove(stampFile());
    writeFile(stampFile(), c.bytes);
    if (c.plant) c.plant(stampFile());
    const ProgramRun run = open();
    if (c.trusted)
      EXPECT_EQ(run.status, 0) << run.screens;
    else
      expectRefused(run);
  }
}

// A run that changes the files removes their stamp before its first
// change, and when it ends a tick after its last change it stamps them as
// it left them, its counts with them; the next opening
// trusts that stamp, and its commands meet the records the change made.
TEST_F(CheckStampTest, ARunThatChangedTheFilesStampsThemWithTheirNewCounts) {
  letFilesSettle();
  ASSERT_EQ(open().status, 0);
  ASSERT_TRUE(fs::exists(stampFile()));
  BackgroundRun changing(directory_path(), kOpenStock + "{F1}WASHERS\n9\nY\nTACKS\n3\nY\n\n{SNAP}");
  ASSERT_TRUE(changing.waitForSnapshots(1));
  EXPECT_FALSE(fs::exists(stampFile())) << "the first change removes the stamp of the files before";
  letFilesSettle();
  changing.type(kEndRun);
  ASSERT_EQ(changing.finish(), 0);
  const std::optional<CheckStamp> stamp = stampOfBytes("STOCK", readFile(stampFile()));
  ASSERT_TRUE(stamp);
  CheckStamp expected = stampOfFiles();
  expected.slotCount = 4;      // WASHERS in the free slot 2, TACKS at the end
  expected.firstFreeSlot = 4;  // none free
  EXPECT_EQ(*stamp, expected);
  const ProgramRun shown =
      runHeadless(directory_path(), kOpenStock + "{F4}TACKS\n{SNAP}\n\n" + kEndRun);
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(contains(shown.screens, "NAME         TACKS")) << shown.screens;
}

// Every command after an opening that trusted the stamp sees and writes
// what it does after one that checked the files whole: the counts that the
// stamp gives are those of the index.
TEST_F(CheckStampTest, CommandsAfterATrustedOpeningDoWhatTheyDoAfterAFullCheck) {
  TemporaryDirectory unstamped;
  for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"})
    fs::copy_file(path(name), unstamped / name);
  const std::string commands[] = {
      "{F1}WASHERS\n9\nY\n\n",               // into the free slot 2
      "{F1}WASHERS\n9\nY\nTACKS\n3\nY\n\n",  // and then at the end
      "{F2}#3\nM\nNAILS\n\nY\n\n",
      "{F3}#1\nDELETE\n\n{F1}PINS\n1\nY\n\n",
      "{F4}SCREWS\n{SNAP}\n\n",
      "{F5}NAME\nNU\nS\n{SNAP}\n\n",
      "{F6}NAME\nQTY#\n\nN\nS\nA\n{SNAP}\n",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    TemporaryDirectory stamped;
    TemporaryDirectory checked;
    for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"}) {
      fs::copy_file(unstamped / name, stamped / name);
      fs::copy_file(unstamped / name, checked / name);
    }
    letFilesSettle();
    ASSERT_EQ(runHeadless(stamped.path(), kOpenStock + kEndRun).status, 0);
    ASSERT_TRUE(fs::exists(stamped / ".STOCK.checked"));
    const std::string keys = kOpenStock + command + kEndRun;
    const ProgramRun trusting = runHeadless(stamped.path(), keys);
    const ProgramRun checking = runHeadless(checked.path(), keys);
    EXPECT_EQ(trusting.status, 0) << trusting.screens;
    EXPECT_EQ(trusting.screens, checking.screens);
    for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"})
      EXPECT_EQ(stamped.fileBytes(name), checked.fileBytes(name)) << name;
  }
}

}  // namespace
}  // namespace kartei::testing
