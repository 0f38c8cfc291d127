// File offsets of 64 bits on both file systems, whatever the width of the
// process: an offset beyond 4 GiB reaches its own place of the file, never
// a place 4 GiB lower, and one that no file of the system or no string of
// the process can reach fails with EFBIG instead of wrapping.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "tests/platform/files/support/memory_file_system.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

constexpr std::uint64_t kBeyondAnyFile = std::uint64_t{1} << 63;

std::unique_ptr<OpenFile> openNew(FileSystem& system, const std::filesystem::path& path) {
  std::unique_ptr<OpenFile> file;
  EXPECT_EQ(system.open(path, Access::ReadWrite, Creation::CreateNew, file), 0);
  return file;
}

std::string readFrom(OpenFile& file, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '?');
  std::size_t got = 0;
  EXPECT_EQ(file.readAt(offset, bytes, got), 0);
  bytes.resize(got);
  return bytes;
}

TEST(FileOffsetTest, AnOffsetNoFileCanHaveFailsAndChangesNothing) {
  TemporaryDirectory directory;
  MemoryFileSystem memory;
  memory.createDirectories("/data");
  struct Row {
    const char* system;
    std::unique_ptr<OpenFile> file;
  };
  std::vector<Row> rows;
  rows.push_back({"the system's", openNew(posixFileSystem(), directory / "STOCK.DTA")});
  rows.push_back({"in memory", openNew(memory, "/data/STOCK.DTA")});
  for (Row& row : rows) {
    SCOPED_TRACE(row.system);
    OpenFile& file = *row.file;
    std::size_t written = 0;
    ASSERT_EQ(file.writeAt(0, "record", written), 0);
    EXPECT_EQ(file.writeAt(kBeyondAnyFile, "x", written), EFBIG);
    EXPECT_EQ(file.resize(kBeyondAnyFile), EFBIG);
    EXPECT_EQ(readFrom(file, kBeyondAnyFile, 1), "") << "no file reaches so far";
    std::uint64_t length = 0;
    EXPECT_EQ(file.size(length), 0);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(readFrom(file, 0, 10), "record");
  }
}

TEST(FileOffsetTest, AFileInMemoryGrowsNoFurtherThanAStringCanHold) {
  MemoryFileSystem memory;
  memory.createDirectories("/data");
  const std::unique_ptr<OpenFile> file = openNew(memory, "/data/STOCK.DTA");
  const std::uint64_t limit = std::string().max_size();
  std::size_t written = 0;
  EXPECT_EQ(file->writeAt(limit, "x", written), EFBIG);
  EXPECT_EQ(file->writeAt(limit + 1, "x", written), EFBIG);
  EXPECT_EQ(file->resize(limit + 1), EFBIG);
  EXPECT_EQ(memory.bytesOf("/data/STOCK.DTA"), "");
}

TEST(FileOffsetTest, AnOffsetBeyondFourGibibytesKeepsItsPlace) {
  TemporaryDirectory directory;
  const std::unique_ptr<OpenFile> file = openNew(posixFileSystem(), directory / "STOCK.DTA");
  const std::uint64_t far = (std::uint64_t{5} << 30) + 7;  // a sparse file: one block on disk
  std::size_t written = 0;
  ASSERT_EQ(file->writeAt(far, "x", written), 0);
  EXPECT_EQ(written, 1u);
  std::uint64_t length = 0;
  EXPECT_EQ(file->size(length), 0);
  EXPECT_EQ(length, far + 1);
  EXPECT_EQ(readFrom(*file, far, 2), "x");
  EXPECT_EQ(readFrom(*file, far - (std::uint64_t{1} << 32), 1), std::string(1, '\0'))
      << "4 GiB lower holds nothing";
  EXPECT_EQ(file->resize(0), 0);
}

}  // namespace
}  // namespace kartei::testing
