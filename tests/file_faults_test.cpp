// The fault seam of the file layer on two record files: which change meets
// the fault, and what reaches the disk.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "tests/file_test_support.h"

namespace kartei::testing {
namespace {

// One row of the table: `fault` is planned at change `at`, counted from 1. An empty `failure`
// means that the change raises nothing, as with a power cut or a lost write. `first` and `second`
// are what A and B hold once all five changes have been tried.
struct Case {
  const char* what;
  FileFault fault;
  int at;
  std::optional<FailureKind> failure;  // of the change at `at`
  std::string first;                   // what the files hold afterwards
  std::string second;
};

TEST(FileFaultPlanTest, TheNthChangeMeetsTheFault) {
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
    TemporaryDirectory directory;
    RandomAccessFile first(directory / "A.DTA", "C:A.DTA");
    RandomAccessFile second(directory / "B.DTA", "C:B.DTA");
    FileFaultPlan plan(c.at, c.fault);
    const std::vector<std::function<void()>> changes = {
        [&] { first.writeAt(0, "a"); },  [&] { second.writeAt(0, "1"); }, [&] { first.flush(); },
        [&] { second.writeAt(0, "2"); }, [&] { second.flush(); },
    };
    for (std::size_t n = 1; n <= changes.size(); ++n)
      EXPECT_EQ(failureOf(changes[n - 1]), static_cast<int>(n) == c.at ? c.failure : std::nullopt)
          << "change " << n;
    EXPECT_TRUE(plan.struck());
    EXPECT_EQ(directory.fileBytes("A.DTA"), c.first);
    EXPECT_EQ(directory.fileBytes("B.DTA"), c.second);
  }
}

}  // namespace
}  // namespace kartei::testing
