// A database that may only be read: on a read-only mount, or with files
// that no one may change. It can be browsed; the first write of a command
// that changes it is "Disk Write Protect" with nothing changed; the lock
// keeps out a run that writes; a database that a command cut short left
// with its journal is refused until a run that may write rolls it back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ground/failure.h"
#include "tests/app/stock_keys.h"
#include "tests/ixorder/programs_in_turn.h"
#include "tests/platform/files/support/file_faults.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

enum class Protection { ReadOnlyMount, ImmutableFiles };

const std::vector<std::string> kDatabaseFiles = {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"};

// Sets or clears the immutable flag of a file; false when the file system
// does not have it.
bool setImmutable(const fs::path& file, bool immutable) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A mount namespace of this process's own, so that its mounts end with it.
bool ownMountNamespace() {
  static const bool own = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return own;
}

class ReadOnlyTest : public ProgramsInTurnTest {
 protected:
  ReadOnlyTest() : ProgramsInTurnTest(DiskKind::SystemDirectory) {}
  ~ReadOnlyTest() override { unprotect(); }

  // Makes the database that the keys `setup` leave one that may only be
  // read, as `protection` says; false when this system allows no such way.
  // The directory stays writable at writableView() on a read-only mount.
  bool protect(Protection protection) {
    protection_ = protection;
    if (protection == Protection::ImmutableFiles) {
      for (const std::string& name : kDatabaseFiles)
        if (!setImmutable(directory() / name, true)) return false;
      return true;
    }
    if (!ownMountNamespace()) return false;
    fs::create_directories(writableView());
    mounted_ = ::mount(directory().c_str(), writableView().c_str(), nullptr, MS_BIND, nullptr) == 0;
    return mounted_ &&
           ::mount(directory().c_str(), directory().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, directory().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                   nullptr) == 0;
  }
  void unprotect() {
    if (protection_ == Protection::ImmutableFiles) {
      for (const std::string& name : kDatabaseFiles) setImmutable(directory() / name, false);
    } else if (mounted_) {
      ::umount2(directory().c_str(), MNT_DETACH);
      ::umount2(writableView().c_str(), MNT_DETACH);
      fs::remove(writableView());
      mounted_ = false;
    }
  }
  fs::path writableView() const { return directory().string() + "-writable"; }

  std::map<std::string, std::string> databaseBytes() const {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : kDatabaseFiles) bytes[name] = fileBytes(name);
    return bytes;
  }
  // The names in the directory that are not the database's.
  std::vector<std::string> otherFiles() const {
    std::vector<std::string> names = namesIn(directory());
    std::erase_if(names, [](const std::string& name) {
      return std::find(kDatabaseFiles.begin(), kDatabaseFiles.end(), name) != kDatabaseFiles.end();
    });
    return names;
  }
  Ending program(const std::string& keys) {
    dropKeys();
    typeKeys(keys);
    restart();
    return runProgramsInTurn();
  }

  Protection protection_ = Protection::ImmutableFiles;
  bool mounted_ = false;
};

const char* nameOf(Protection protection) {
  return protection == Protection::ReadOnlyMount ? "a read-only mount" : "immutable files";
}

#define PROTECT_OR_SKIP(protection)                                                    \
  if (!protect(protection)) {                                                          \
    unprotect();                                                                       \
    GTEST_SKIP() << "this system allows no " << nameOf(protection) << " for the test"; \
  }

struct Use {
  const char* what;
  std::string keys;   // after opening C:STOCK
  std::string shown;  // for browsing: a text on the last screen; empty: the write is refused
};

class BrowsingTest : public ReadOnlyTest, public ::testing::WithParamInterface<Protection> {};

TEST_P(BrowsingTest, BrowsingWorksAndTheFirstWriteIsDiskWriteProtect) {
  ASSERT_EQ(program(kWithFreeSlot), Ending::Ended);
  const std::map<std::string, std::string> before = databaseBytes();
  PROTECT_OR_SKIP(GetParam());
  const std::vector<Use> uses = {
      {"DIS", "{F4}NUTS\n", "QTY#         40"},
      {"FIN", "{F5}NAME\nSC\n", "SCREWS"},
      {"LIS", "{F6}NAME\nQTY#\n\nN\nS\nA\n", "SCREWS"},
      {"ADD", "{F1}WASHERS\n9\nY\n", ""},
      {"MOD", "{F2}#1\nM\nNAILS\n\nY\n", ""},
      {"DEL", "{F3}#1\nDELETE\n", ""},
      {"NAM", "{F9}NAME\nTITLE\n\n", ""},
      {"SOR", "{F7}NAME\nD\n", ""},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.what);
    const Ending ending = program(kOpenStock + use.keys);
    if (use.shown.empty()) {
      EXPECT_EQ(ending, Ending::Failed);
      EXPECT_EQ(lastFailure(), "Disk Write Protect");
    } else {
      EXPECT_EQ(ending, Ending::KeysRanOut) << lastFailure();
      EXPECT_TRUE(screenShows(use.shown)) << screenRow(1) << "\n" << screenRow(3);
    }
    EXPECT_EQ(databaseBytes(), before) << "nothing is changed";
    // Files beside a database that may not be written, in a directory that
    // may: the hand-off of SOR, which the next start removes.
    for (const std::string& name : otherFiles()) EXPECT_EQ(name, "CHAIN.EZ");
    if (fileExists("CHAIN.EZ")) removeFile("CHAIN.EZ");
  }
}

INSTANTIATE_TEST_SUITE_P(Protections, BrowsingTest,
                         ::testing::Values(Protection::ReadOnlyMount, Protection::ImmutableFiles),
                         [](const ::testing::TestParamInfo<Protection>& param) {
                           return param.param == Protection::ReadOnlyMount ? "ReadOnlyMount"
                                                                           : "ImmutableFiles";
                         });

TEST_F(ReadOnlyTest, ACommandCutShortIsRefusedUntilARunThatMayWriteRollsItBack) {
  const std::string leftTemporary = ".STOCK.INX.999999999.1";  // of a run that cannot exist
  ASSERT_EQ(program(kThreeRecords), Ending::Ended);
  {
    const FaultPlan cut(faults(), kAfterTheDataRecord, FileFault::PowerCut);
    program(kAddWashers);
  }
  writeFile(leftTemporary, "x");
  const std::map<std::string, std::string> before = databaseBytes();
  PROTECT_OR_SKIP(Protection::ReadOnlyMount);

  // Its files stand between two states: browsing them would show neither.
  EXPECT_EQ(program(kOpenStock), Ending::Failed);
  EXPECT_EQ(lastFailure(), "Disk Write Protect");
  EXPECT_NE(lastFailureDetail().find(".STOCK.journal"), std::string::npos) << lastFailureDetail();
  EXPECT_TRUE(fileExists(leftTemporary)) << "kept for a run that may remove it";
  EXPECT_EQ(databaseBytes(), before) << "nothing is written";

  unprotect();
  EXPECT_EQ(program(kOpenStock + "{F4}WASHERS\n"), Ending::KeysRanOut) << lastFailure();
  EXPECT_FALSE(screenShows("QTY#         9")) << "the ADD cut short is rolled back";
  EXPECT_EQ(program(kOpenStock + "{F4}SCREWS\n"), Ending::KeysRanOut) << lastFailure();
  EXPECT_TRUE(screenShows("QTY#         120"));
  EXPECT_FALSE(fileExists(leftTemporary));
  EXPECT_FALSE(fileExists(".STOCK.journal"));
}

TEST_F(ReadOnlyTest, TheSharedLockOfAReaderAndTheLockOfAWriterKeepEachOtherOut) {
  ASSERT_EQ(program(kThreeRecords), Ending::Ended);
  PROTECT_OR_SKIP(Protection::ReadOnlyMount);
  Disk writer = diskIn(posixFileSystem(), writableView());
  Disk reader = diskIn(posixFileSystem(), directory());

  ASSERT_EQ(program(kOpenStock), Ending::KeysRanOut) << lastFailure();
  try {
    writer.lockDatabase("C:STOCK");
    ADD_FAILURE() << "a run that writes took the database of a run that reads";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::DatabaseInUse);
  }
  EXPECT_NO_THROW(reader.lockDatabase("C:STOCK")) << "runs that only read share it";

  restart();
  const DatabaseLock held = writer.lockDatabase("C:STOCK");
  EXPECT_EQ(program(kOpenStock), Ending::Failed);
  EXPECT_EQ(lastFailure(), "C:STOCK is open in another run");
}

}  // namespace
}  // namespace kartei::testing
