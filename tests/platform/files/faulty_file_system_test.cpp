// The faulty file system on two record files: which change meets the
// fault, what reaches the disk, and what a crash may leave.
#include "tests/platform/files/support/file_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/disk.h"
#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/files/support/memory_file_system.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

struct Case {
  const char* what;
  FileFault fault;
  int at;
  std::optional<FailureKind> failure;  // of the change at `at`
  std::string first;                   // what the files hold afterwards
  std::string second;
};

// Two record files, /A.DTA and /B.DTA, on the faulty file system over one
// in memory.
struct TwoFiles {
  MemoryFileSystem memory;
  FaultyFileSystem faulty{memory};
  const Disk disk{faulty, {}, "/"};
  RandomAccessFile first{disk, "/A.DTA", "C:A.DTA"};
  RandomAccessFile second{disk, "/B.DTA", "C:B.DTA"};
};

TEST(FaultyFileSystemTest, TheNthChangeMeetsTheFault) {
  // The changes: 1 write "a" to A, 2 write "1" to B, 3 flush A, 4 write "2"
  // over B, 5 flush B.
  const std::vector<Case> cases = {
      {"a full disk", FileFault::DiskFull, 2, FailureKind::DiskFull, "a", "2"},
      {"a media error", FileFault::MediaError, 1, FailureKind::DiskMediaError, "", "2"},
      {"a power cut", FileFault::PowerCut, 2, std::nullopt, "a", ""},
      {"a lost write: the power goes at its file's flush", FileFault::LostWrite, 1, std::nullopt,
       "", "1"},
      {"a lost write whose file is written again before its flush", FileFault::LostWrite, 2,
       std::nullopt, "a", "2"},
      {"no write to lose at a flush", FileFault::LostWrite, 3, std::nullopt, "a", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoFiles files;
    const FaultPlan plan(files.faulty, c.at, c.fault);
    const std::vector<std::function<void()>> changes = {
        [&] { files.first.writeAt(0, "a"); }, [&] { files.second.writeAt(0, "1"); },
        [&] { files.first.flush(); },         [&] { files.second.writeAt(0, "2"); },
        [&] { files.second.flush(); },
    };
    for (std::size_t n = 1; n <= changes.size(); ++n)
      EXPECT_EQ(failureOf(changes[n - 1]), static_cast<int>(n) == c.at ? c.failure : std::nullopt)
          << "change " << n;
    EXPECT_TRUE(files.faulty.struck());
    EXPECT_EQ(files.memory.bytesOf("/A.DTA"), c.first);
    EXPECT_EQ(files.memory.bytesOf("/B.DTA"), c.second);
  }
}

// The contents of /A.DTA that the states hold, each once.
std::vector<std::string> contentsOf(const std::vector<MemoryFileSystem::Image>& states) {
  std::vector<std::string> contents;
  for (const MemoryFileSystem::Image& state : states) {
    const auto file = state.files.find("/A.DTA");
    contents.push_back(file == state.files.end() ? "absent" : file->second);
  }
  std::sort(contents.begin(), contents.end());
  contents.erase(std::unique(contents.begin(), contents.end()), contents.end());
  return contents;
}

TEST(FaultyFileSystemTest, ACrashKeepsWhatWasFlushedAndAnySubsetOfTheRest) {
  MemoryFileSystem memory;
  FaultyFileSystem faulty(memory);
  const Disk disk(faulty, {}, "/");
  const std::string sectors = std::string(512, 'a') + std::string(512, 'b');
  {
    RandomAccessFile file(disk, "/A.DTA", "C:A.DTA");
    file.writeAt(0, std::string(1024, '-'));
    file.flush();
  }
  const MemoryFileSystem::Image start = memory.image();
  RandomAccessFile file(disk, "/A.DTA", "C:A.DTA");
  const FaultPlan plan(faulty, 4, FileFault::PowerCut);
  file.writeAt(0, "1");      // 1
  file.flush();              // 2: "1" is durable
  file.writeAt(1, "2");      // 3: not flushed
  file.writeAt(0, sectors);  // 4: the power goes during it
  const std::string old = std::string(1024, '-');
  const std::string durable = "1" + old.substr(1);
  const std::string both = "12" + old.substr(2);
  EXPECT_EQ(contentsOf(faulty.crashStates(start, CrashSample::Subsets, 1)),
            (std::vector<std::string>{durable, both, sectors}))
      << "the write in flight whole or not at all, over the write not flushed or not";
  EXPECT_EQ(contentsOf(faulty.crashStates(start, CrashSample::TornWrites, 1)),
            (std::vector<std::string>{"12" + std::string(510, '-') + std::string(512, 'b'),
                                      std::string(512, 'a') + std::string(512, '-')}))
      << "every other change kept, the write in flight cut at its sectors";
}

// A flush asks the disk only for what this opening changed since its last
// flush that succeeded; a file just opened is flushed, whoever wrote it.
TEST(FaultyFileSystemTest, AFlushWithNoChangeSinceTheLastReachesNoDisk) {
  struct Row {
    const char* what;
    std::function<void(RandomAccessFile&)> before;  // between the flushes
    const char* struck;                             // the fault point of the fault
  };
  const std::vector<Row> rows = {
      {"nothing", [](RandomAccessFile&) {}, "write /B.DTA"},
      {"a write", [](RandomAccessFile& file) { file.writeAt(1, "b"); }, "flush /A.DTA"},
      {"a new length", [](RandomAccessFile& file) { file.truncateTo(0); }, "flush /A.DTA"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TwoFiles files;
    files.first.writeAt(0, "a");
    files.first.flush();
    row.before(files.first);
    const FaultPlan plan(files.faulty, 1, FileFault::MediaError);
    EXPECT_EQ(failureOf([&] {
                files.first.flush();
                files.second.writeAt(0, "b");
              }),
              FailureKind::DiskMediaError);
    EXPECT_EQ(files.faulty.struckPoint(), row.struck);
  }
}

TEST(FaultyFileSystemTest, AFileIsFlushedAgainAfterAFlushThatFailed) {
  TwoFiles files;
  files.first.writeAt(0, "a");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const FaultPlan plan(files.faulty, 1, FileFault::MediaError);
    EXPECT_EQ(failureOf([&] { files.first.flush(); }), FailureKind::DiskMediaError) << attempt;
  }
  files.first.flush();
  const FaultPlan plan(files.faulty, 1, FileFault::MediaError);
  EXPECT_EQ(failureOf([&] { files.first.flush(); }), std::nullopt)
      << "durable since the last flush";
}

TEST(FaultyFileSystemTest, ANameIsDurableOnlyOnceItsDirectoryIsFlushed) {
  MemoryFileSystem memory;
  FaultyFileSystem faulty(memory);
  const Disk disk = diskIn(faulty, "/");
  const MemoryFileSystem::Image start = memory.image();
  const FaultPlan plan(faulty, 100, FileFault::PowerCut);
  disk.replaceWhole("C:A.DTA", "new", Durability::ForThisBoot);
  EXPECT_EQ(contentsOf(faulty.crashStates(start, CrashSample::Subsets, 1)),
            (std::vector<std::string>{"", "absent", "new"}))
      << "the name without its contents, nothing, or the file";
  disk.syncDirectoryOf("C:A");
  EXPECT_EQ(contentsOf(faulty.crashStates(start, CrashSample::Subsets, 1)),
            (std::vector<std::string>{"", "new"}))
      << "the name stays, its contents were never flushed";
}

// A file written whole goes under a hidden name first: a failure on the
// way names the file it is to be, never the hidden one.
TEST(FaultyFileSystemTest, AFailureOfAFileWrittenWholeNamesTheFile) {
  for (const FileFault fault : {FileFault::DiskFull, FileFault::MediaError}) {
    MemoryFileSystem memory;
    FaultyFileSystem faulty(memory);
    const Disk disk = diskIn(faulty, "/");
    const FaultPlan plan(faulty, 1, fault);
    std::string detail;
    try {
      disk.replaceWhole("C:A.HDR", "new", Durability::Durable);
    } catch (const Failure& failure) {
      detail = failure.detail();
    }
    EXPECT_TRUE(detail.starts_with("C:A.HDR (/A.HDR): ")) << detail;
  }
}

}  // namespace
}  // namespace kartei::testing
