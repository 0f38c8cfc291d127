// The writes that one change of a file collects: whatever their order and
// however they overlap or touch, the file holds after the commit what
// writing them one after another would have left, a later write winning.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/layout_file.h"
#include "platform/files/file_system.h"
#include "platform/files/journal.h"
#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/files/support/memory_file_system.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

using Writes = std::vector<std::pair<std::uint64_t, std::string>>;

TEST(FileChangeTest, CollectedWritesLeaveWhatWritingThemInTurnWouldLeave) {
  struct Case {
    const char* what;
    Writes writes;
  };
  const std::vector<Case> cases = {
      {"records one after another", {{0, "aaaa"}, {4, "bbbb"}, {8, "cccc"}}},
      {"within a run, and over its end", {{0, "aaaaaaaa"}, {2, "XY"}, {6, "ZZZZ"}}},
      {"before a run, touching its start", {{10, "bbbb"}, {6, "aaaa"}}},
      {"a write that joins two runs", {{0, "aaaa"}, {8, "cccc"}, {3, "XXXXXX"}}},
      {"a write over a whole run and beyond", {{4, "bb"}, {2, "XXXXXXXX"}}},
      {"apart, then filled in between", {{0, "aa"}, {6, "cc"}, {2, "bbbb"}}},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    const std::string old(16, '.');
    directory.writeFile("STOCK.DTA", old);
    Disk disk = diskIn(posixFileSystem(), directory.path());
    RandomAccessFile data(disk, directory.path() / "STOCK.DTA", "C:STOCK.DTA");
    Journal journal(disk, "C:STOCK", journalRules());
    FileChange change(journal, {{'D', &data}});
    std::string expected = old;
    for (const auto& [offset, bytes] : c.writes) {
      change.write('D', offset, bytes);
      ASSERT_EQ(writeInMemory(expected, offset, bytes), 0);
    }
    change.commit();
    EXPECT_EQ(directory.fileBytes("STOCK.DTA"), expected) << c.what;
  }
}

}  // namespace
}  // namespace kartei::testing
