// A FIFO or a device where a file of a database belongs: --check and the
// screen's opening both refuse it through the failure report, naming it,
// and neither waits on it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/app/program_binary.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

enum class Planted { Fifo, Device };

// Puts a FIFO or a device like /dev/null (which needs root) in place of
// `path`; false when it cannot be made.
bool plant(const fs::path& path, Planted kind) {
  fs::remove(path);
  if (kind == Planted::Fifo) return ::mkfifo(path.c_str(), 0644) == 0;
  return ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
}

TEST(FifoOrDeviceTest, CheckAndTheScreenBothRefuseAFifoOrADeviceNamingIt) {
  TemporaryDirectory data;
  ASSERT_EQ(runHeadless(data.path(), kThreeRecords).status, 0);
  std::vector<std::pair<std::string, std::string>> database;
  for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"})
    database.emplace_back(name, data.fileBytes(name));

  for (const Planted kind : {Planted::Fifo, Planted::Device}) {
    for (const auto& [file, bytes] : database) {
      SCOPED_TRACE(file + (kind == Planted::Fifo ? " as a FIFO" : " as a device"));
      for (const auto& [name, contents] : database) {
        fs::remove(data / name);  // the FIFO of the case before, which a write would wait on
        data.writeFile(name, contents);
      }
      if (!plant(data / file, kind)) {
        std::cout << "skipped: a device node needs root (mknod): " << file << "\n";
        continue;
      }
      const std::string refusal = "kartei: C:" + file + " (" + (data / file).string() +
                                  "): a FIFO, a device or a socket, not a regular file\n";

      const ModeRun check = runMode(data.path(), "--check C:STOCK");
      EXPECT_EQ(check.status, 1);
      EXPECT_EQ(check.out, "");
      EXPECT_EQ(check.err, "kartei: Bad file name\n" + refusal);

      const ProgramRun screen = runHeadless(data.path(), kOpenStock + kEndRun);
      EXPECT_EQ(screen.status, 1);
      EXPECT_NE(finalScreen(screen.screens).find("Bad file name in line "), std::string::npos)
          << screen.screens;
      EXPECT_EQ(screen.errors, refusal);
      EXPECT_TRUE(fs::is_fifo(data / file) || fs::is_character_file(data / file))
          << "it stays in its place";
    }
  }
}

TEST(FifoOrDeviceTest, ListingsLeaveAFifoOut) {
  TemporaryDirectory data;
  ASSERT_EQ(runHeadless(data.path(), kThreeRecords).status, 0);
  ASSERT_TRUE(plant(data / "PIPE.HDR", Planted::Fifo));
  const ProgramRun run = runHeadless(data.path(), "C\n");
  EXPECT_EQ(run.status, 3);
  const std::vector<std::string> rows = linesOf(finalScreen(run.screens));
  ASSERT_GT(rows.size(), 8u);
  EXPECT_EQ(rows[6].substr(0, 6), "STOCK ");
  EXPECT_EQ(rows[7].find_first_not_of(' '), std::string::npos) << rows[7];
}

}  // namespace
}  // namespace kartei::testing
