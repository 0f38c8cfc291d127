// A file read through FileSystem::mapForReading: the system's mapping and
// the default's copy (on the file system in memory) hold the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"
#include "tests/platform/files/support/memory_file_system.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

namespace fs = std::filesystem;

// Asked of the system at run time, since the size differs between machines and the tests below
// need offsets on both sides of a page boundary.
std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// Three pages and a part of bytes, no two pages alike.
std::string pagesOfBytes() {
  std::string bytes;
  // The pattern repeats every 23 bytes, which does not divide a page size that is a power of two.
  // With pages of 4096 bytes each page starts two letters further on: A, C, E, G. A page mapped at
  // the wrong place would show.
  for (std::size_t i = 0; i < 3 * pageSize() + 100; ++i) bytes += static_cast<char>('A' + i % 23);
  return bytes;
}

void writeThrough(FileSystem& system, const fs::path& path, std::string_view bytes) {
  std::unique_ptr<OpenFile> file;
  // CreateNew needs a path that is still free. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(system.open(path, Access::ReadWrite, Creation::CreateNew, file), 0);
  ASSERT_EQ(writeAllAt(*file, 0, bytes), 0);
  ASSERT_EQ(file->close(), 0);
}

class FileMappingTest : public ::testing::Test {
 protected:
  FileMappingTest() { memory.createDirectories("/data"); }

  struct Under {
    const char* name;
    FileSystem& system;
    fs::path directory;
  };
  // Each row refers to its file system and does not own it; the second is the fixture's own
  // member, so rows must not outlive the fixture.
  std::vector<Under> systems() {
    return {{"the system's", posixFileSystem(), directory.path()},
            {"the default, on the one in memory", memory, "/data"}};
  }

  testing::TemporaryDirectory directory;
  MemoryFileSystem memory;
};

TEST_F(FileMappingTest, AMappingHoldsTheFilesBytesAndWhatIsNotReleasedStaysReadable) {
  const std::string bytes = pagesOfBytes();
  for (const Under& under : systems()) {
    SCOPED_TRACE(under.name);
    const fs::path path = under.directory / "STOCK.DTA";
    writeThrough(under.system, path, bytes);
    std::unique_ptr<FileMapping> mapping;
    ASSERT_EQ(under.system.mapForReading(path, mapping), 0);
    EXPECT_EQ(mapping->bytes(), bytes);
    // Within the third page: the two before it go, the rest stays.
    const std::size_t passed = 2 * pageSize() + 10;
    // With pages of 4096 bytes this is offset 8202. Only bytes from there on may be read
    // afterwards, so the check below starts at the same offset.
    mapping->releaseBefore(passed);
    EXPECT_EQ(mapping->bytes().substr(passed), std::string_view(bytes).substr(passed));
    mapping->releaseBefore(bytes.size() + 1);  // past the end: all of it
  }
}

TEST_F(FileMappingTest, AFileOfNoBytesMapsToNoneAndAMissingOneIsNotFound) {
  for (const Under& under : systems()) {
    SCOPED_TRACE(under.name);
    writeThrough(under.system, under.directory / "EMPTY.DTA", "");
    std::unique_ptr<FileMapping> mapping;
    // mmap refuses a length of zero, so an empty file needs a way of its own to succeed with no
    // bytes.
    ASSERT_EQ(under.system.mapForReading(under.directory / "EMPTY.DTA", mapping), 0);
    EXPECT_EQ(mapping->bytes(), "");
    EXPECT_EQ(under.system.mapForReading(under.directory / "NONE.DTA", mapping), ENOENT);
  }
}

TEST_F(FileMappingTest, TheSystemsFollowsNoLinkAndMapsNoDirectory) {
  directory.writeFile("STOCK.DTA", "data");
  fs::create_symlink(directory / "STOCK.DTA", directory / "LINK.DTA");
  fs::create_directory(directory / "DIR.DTA");
  std::unique_ptr<FileMapping> mapping;
  // Opening the link would reach a regular file, so ELOOP shows that the link itself was refused.
  // A directory is reported as if nothing were there, and neither failure sets the mapping.
  EXPECT_EQ(posixFileSystem().mapForReading(directory / "LINK.DTA", mapping), ELOOP);
  EXPECT_EQ(posixFileSystem().mapForReading(directory / "DIR.DTA", mapping), ENOENT);
  EXPECT_EQ(mapping, nullptr);
}

}  // namespace
}  // namespace kartei
