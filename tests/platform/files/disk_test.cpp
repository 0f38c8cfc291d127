/*
 * Checks how a name such as C:STOCK.HDR is turned into a path in a host directory, and what
 * looking up, replacing, listing, locking and random access then do there. Most tests put files
 * into a temporary directory behind the Disk's back and look at them through the Disk, or change
 * them through the Disk and read the directory itself. Failures are compared by kind, which
 * failureOf takes from the exception. The last tests do without the fixture: they use /dev/full
 * for writes that must fail, a file system in memory that counts directory readings, and a table
 * of errno values.
 */
#include "platform/files/disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/files/support/memory_file_system.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using Names = std::vector<std::string>;

// Drives A and B share one directory, C has its own, D does not exist; the
// current directory is apart from all of them.
class DiskTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so the Disk is given its paths before the
  // directories exist. "missing" is never made.
  DiskTest() {
    fs::create_directories(directory / "ab");
    fs::create_directories(directory / "c");
    fs::create_directories(directory / "current");
  }

  // Must stay declared before disk, whose initialiser builds its paths from this member; members
  // are initialised in the order of their declaration.
  testing::TemporaryDirectory directory;
  Disk disk{posixFileSystem(),
            {directory / "ab", directory / "ab", directory / "c", directory / "missing"},
            directory / "current"};

  // Goes past the Disk, so the file gets exactly the spelling given here. The Disk would create a
  // new file in capitals.
  void writeOnC(const std::string& name, const std::string& bytes) const {
    directory.writeFile("c/" + name, bytes);
  }
};

TEST(DosNameTest, OneToEightCharactersAndAnExtensionOfOneToThree) {
  struct Row {
    std::string name;
    bool valid;
  };
  // ABCDEFGH.XYZ fills both parts; one more character in either, as in ABCDEFGHI or A.ABCD, is
  // refused. A dot needs something on both sides of it, hence .HDR and A. fail. The literal "\x84"
  // stands apart from "A" because A is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  const std::vector<Row> rows = {
      {"A", true},
      {"STOCK", true},
      {"STOCK.HDR", true},
      {"ABCDEFGH.XYZ", true},
      {"A.B", true},
      {"stock.hdr", true},
      {"!#$%&'()", true},
      {"-@^_`{}~.123", true},
      {"", false},
      {".", false},
      {"..", false},
      {".HDR", false},
      {"ABCDEFGHI", false},
      {"A.ABCD", false},
      {"A.", false},
      {"A.B.C", false},
      {"A/B", false},
      {"A\\B", false},
      {"A B", false},
      {"A*", false},
      {"A?", false},
      {"C:A", false},
      {"A+B", false},
      {"A=B", false},
      {"A,B", false},
      {"A;B", false},
      {"A[B", false},
      {"\x84"
       "A",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("name: \"" + row.name + "\"");
    EXPECT_EQ(isDosName(row.name), row.valid);
  }
}

TEST_F(DiskTest, BadNamesAndDrivesAreBadFileName) {
  // E is past the last of the four drives, and C: has no name after the drive. A malformed name is
  // a failure even for exists, which answers false only for a well-formed name that is not there.
  for (const char* name : {"E:STOCK", "C:", "C:../STOCK", "C:A/B", "../STOCK", "C:STOCK.HDR.X"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOf([&] { disk.exists(name); }), FailureKind::BadFileName);
    EXPECT_EQ(failureOf([&] { disk.replaceWhole(name, "X"); }), FailureKind::BadFileName);
  }
  EXPECT_EQ(failureOf([&] { disk.list("C:A/*"); }), FailureKind::BadFileName);
}

TEST_F(DiskTest, NamesAreFoundWithoutRegardToCase) {
  writeOnC("stock.hdr", "layout");
  EXPECT_TRUE(disk.exists("C:STOCK.HDR"));
  EXPECT_TRUE(disk.exists("c:Stock.Hdr"));
  EXPECT_EQ(disk.existingPath("C:STOCK.HDR"), directory / "c" / "stock.hdr");
  // The path for a creation is that of the file already there in small letters, so creating
  // STOCK.HDR does not put a second spelling beside it.
  EXPECT_EQ(disk.pathForCreate("C:STOCK.HDR"), directory / "c" / "stock.hdr");
  EXPECT_EQ(disk.find("c:stock.HDR"), directory / "c" / "stock.hdr");
  // find reports an absent file as an empty optional, where existingPath fails with FileNotFound.
  EXPECT_EQ(disk.find("C:NONE.HDR"), std::nullopt);
  EXPECT_EQ(disk.readAll("C:STOCK.HDR"), "layout");
  EXPECT_FALSE(disk.exists("D:STOCK.HDR")) << "a drive whose directory is missing has no files";
  EXPECT_FALSE(disk.exists("A:STOCK.HDR"));
}

// The spelling in capitals, another spelling beside a directory in
// capitals, and none at all.
TEST_F(DiskTest, AFileIsIdentifiedAtTheSpellingItHas) {
  writeOnC("STOCK.DTA", "data");
  writeOnC("stock.inx", "index");
  // This directory occupies the spelling in capitals, so a look-up that stopped at the first entry
  // of that name would identify the directory instead of Stock.hdr.
  fs::create_directory(directory / "c" / "STOCK.HDR");
  writeOnC("Stock.hdr", "layout");
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"C:stock.dta", "c/STOCK.DTA"},
               {"C:STOCK.INX", "c/stock.inx"},
               {"C:STOCK.HDR", "c/Stock.hdr"}};
  for (const auto& entry : cases) {
    FileIdentity identity;
    bool settled = false;
    ASSERT_EQ(disk.identify(entry.name, identity, settled), 0) << entry.name;
    // The expected identity is read straight from the host. The three files hold 4, 5 and 6 bytes,
    // so the size tells them apart as well as the inode.
    struct stat status {};
    ASSERT_EQ(::lstat((directory / entry.file).c_str(), &status), 0);
    EXPECT_EQ(identity.inode, static_cast<std::uint64_t>(status.st_ino)) << entry.name;
    EXPECT_EQ(identity.size, static_cast<std::uint64_t>(status.st_size)) << entry.name;
  }
  FileIdentity identity;
  bool settled = false;
  // identify returns the errno value and does not throw, so the caller has to look at the result.
  EXPECT_EQ(disk.identify("C:NONE.DTA", identity, settled), ENOENT);
}

TEST_F(DiskTest, NewFilesAreCreatedInCapitals) {
  EXPECT_EQ(disk.pathForCreate("C:sales.rpt"), directory / "c" / "SALES.RPT");
  disk.replaceWhole("a:sales.rpt", "report");
  EXPECT_EQ(directory.fileBytes("ab/SALES.RPT"), "report");
  EXPECT_TRUE(disk.exists("B:SALES.RPT")) << "drives A and B share a directory";

  disk.replaceWhole("chain.ez", "hand-off");
  EXPECT_EQ(directory.fileBytes("current/CHAIN.EZ"), "hand-off")
      << "no drive: the current directory";
}

TEST_F(DiskTest, ReplaceWholeKeepsTheExistingSpelling) {
  writeOnC("sales.rpt", "old");
  disk.replaceWhole("C:SALES.RPT", "new");
  EXPECT_EQ(directory.fileBytes("c/sales.rpt"), "new");
  // Exactly one name means that neither a SALES.RPT in capitals nor a temporary file was left
  // beside the old spelling.
  EXPECT_EQ(testing::namesIn(directory / "c"), Names{"sales.rpt"});
}

TEST_F(DiskTest, MissingFiles) {
  EXPECT_EQ(failureOf([&] { disk.existingPath("C:NONE.HDR"); }), FailureKind::FileNotFound);
  EXPECT_EQ(failureOf([&] { disk.readAll("C:NONE.HDR"); }), FailureKind::FileNotFound);
  EXPECT_EQ(failureOf([&] { disk.remove("C:NONE.HDR"); }), FailureKind::FileNotFound);
  // Drive D is configured but its directory is missing, which counts as a missing file; a drive
  // letter that is not configured is BadFileName.
  EXPECT_EQ(failureOf([&] { disk.readAll("D:NONE.HDR"); }), FailureKind::FileNotFound);
}

TEST_F(DiskTest, RemoveDeletesTheFile) {
  writeOnC("chain.ez", "x");
  disk.remove("C:CHAIN.EZ");
  EXPECT_FALSE(fs::exists(directory / "c" / "chain.ez"));
}

TEST_F(DiskTest, ListingMatchesNameAndExtensionApart) {
  // Names that are no DOS names are left out even by *.*: X.HDRX has four characters in its
  // extension, toolongname has eleven in its name, and the others start with a dot or contain a
  // space.
  for (const char* name : {"STOCK.HDR", "ab.hdr", "README", "other.txt", "X.HDRX", ".hidden.hdr",
                           "toolongname.hdr", "a b.hdr"}) {
    writeOnC(name, "");
  }
  // Its name would match *.HDR, but a directory is not listed.
  fs::create_directories(directory / "c" / "DIR.HDR");

  struct Row {
    const char* pattern;
    Names names;
  };
  const std::vector<Row> rows = {
      {"C:*.HDR", {"AB.HDR", "STOCK.HDR"}},
      {"c:*.hdr", {"AB.HDR", "STOCK.HDR"}},
      {"C:*", {"README"}},
      {"C:*.*", {"AB.HDR", "OTHER.TXT", "README", "STOCK.HDR"}},
      {"C:S?OCK.*", {"STOCK.HDR"}},
      {"C:A?.HDR", {"AB.HDR"}},
      {"C:AB???.HDR", {"AB.HDR"}},
      {"C:AB*X.HDR", {"AB.HDR"}},
      {"C:*.T?", {}},
      {"C:*.T??", {"OTHER.TXT"}},
      {"C:?.HDR", {}},
      {"C:README", {"README"}},
      {"A:*.*", {}},
      {"D:*.*", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    // A pattern that matches nothing is a failure; the caller does not get an empty list.
    if (row.names.empty()) {
      EXPECT_EQ(failureOf([&] { disk.list(row.pattern); }), FailureKind::FileNotFound);
    } else {
      EXPECT_EQ(disk.list(row.pattern), row.names);
    }
  }
}

TEST_F(DiskTest, NamesThatDifferOnlyInCaseAreListedOnce) {
  writeOnC("STOCK.HDR", "capitals");
  writeOnC("stock.hdr", "small");
  EXPECT_EQ(disk.list("C:*.HDR"), Names{"STOCK.HDR"});
  EXPECT_EQ(disk.readAll("C:stock.hdr"), "capitals") << "the spelling in capitals comes first";
}

TEST_F(DiskTest, AFailedReplaceLeavesTheOldFileAndNoTemporaryFile) {
  writeOnC("STOCK.HDR", "old layout");
  std::optional<FailureKind> failure;
  {
    // The limit of 64 bytes lives only in this block, so that the checks below run without it. The
    // 1000 new bytes cannot fit under it, and the write breaks off.
    testing::FileSizeLimit limit(64);
    failure = failureOf([&] { disk.replaceWhole("C:STOCK.HDR", std::string(1000, 'n')); });
  }
  EXPECT_EQ(failure, FailureKind::DiskFull);
  EXPECT_EQ(directory.fileBytes("c/STOCK.HDR"), "old layout");
  EXPECT_EQ(directory.entries(), (Names{"ab", "c", "current"}));
  EXPECT_EQ(testing::namesIn(directory / "c").size(), 1u);
}

TEST_F(DiskTest, OnlyARegularFileOfOursWhoseRunIsGoneIsALeftTemporary) {
  const fs::path c = directory / "c";
  writeOnC(".STOCK.INX.999999999.1", "of a run that cannot exist");
  writeOnC(".STOCK.DTA.1.1", "of a run still going (the first process)");
  writeOnC(".notes", "the user's own");
  fs::create_directory(c / ".X.HDR.999999999.1");
  fs::create_symlink(c / ".notes", c / ".X.DTA.999999999.2");
  ASSERT_EQ(::mkfifo((c / ".X.INX.999999999.3").c_str(), 0644), 0);
  writeOnC("STOCK.HDR", "layout");
  // In byte order, since the lists are compared element by element: a dot sorts before S, and
  // capitals before small letters, so .X comes before .notes.
  const Names all = {".STOCK.DTA.1.1",     ".STOCK.INX.999999999.1", ".X.DTA.999999999.2",
                     ".X.HDR.999999999.1", ".X.INX.999999999.3",     ".notes",
                     "STOCK.HDR"};

  // A temporary name is a dot, the file's name, the process number of its run and a counter.
  // Process 1 is running, so its file may still be in use and is not listed.
  EXPECT_EQ(disk.leftTemporaries("C:STOCK"), (std::vector<fs::path>{c / ".STOCK.INX.999999999.1"}));
  EXPECT_EQ(testing::namesIn(c), all) << "listing them removes nothing";
  disk.removeLeftTemporaries("C:STOCK");
  Names kept = all;
  std::erase(kept, ".STOCK.INX.999999999.1");
  EXPECT_EQ(testing::namesIn(c), kept) << "a directory, a link and a pipe of that shape stay";
  EXPECT_EQ(disk.readAll("C:STOCK.HDR"), "layout") << "and stop nothing";
}

TEST_F(DiskTest, TemporaryNamesThatAKilledRunOfTheSameNumberLeftArePassedOver) {
  // Using this process's own number makes the files below clash with the names replaceWhole would
  // choose itself. It has to find a free one and must not overwrite or remove those taken.
  const std::string ours = std::to_string(::getpid());
  for (const char* counter : {"1", "2", "3"})
    writeOnC(".STOCK.HDR." + ours + "." + counter, "left by a run of this number");
  disk.replaceWhole("C:STOCK.HDR", "new layout");
  EXPECT_EQ(disk.readAll("C:STOCK.HDR"), "new layout");
  for (const char* counter : {"1", "2", "3"})
    EXPECT_EQ(directory.fileBytes("c/.STOCK.HDR." + ours + "." + counter),
              "left by a run of this number");
}

// The number of descriptors this process holds open.
std::size_t openDescriptors() {
  // Reading the directory takes a descriptor of its own, which is counted too. Each count has the
  // same surplus, so two counts can still be compared.
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST_F(DiskTest, AnOpeningThatFailsHalfWayLeavesNoDescriptorOpen) {
  const DatabaseLock held = disk.lockDatabase("C:STOCK");
  // A second Disk on the same directories plays the other program. The lock thus has to exclude
  // another Disk even within one process.
  Disk otherRun(posixFileSystem(),
                {directory / "ab", directory / "ab", directory / "c", directory / "missing"},
                directory / "current");
  // Counted once the lock is held and both disks exist, so that only what the three refused
  // attempts leave open could change the number.
  const std::size_t before = openDescriptors();
  EXPECT_EQ(failureOf([&] { otherRun.lockDatabase("C:STOCK"); }), FailureKind::DatabaseInUse);
  EXPECT_EQ(otherRun.tryLockDatabase("C:STOCK"), std::nullopt);
  EXPECT_EQ(failureOf([&] { otherRun.lockForReading("C:STOCK"); }), FailureKind::DatabaseInUse);
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(DiskTest, RandomAccessReadsWritesAndExtends) {
  RandomAccessFile file(disk, directory / "c" / "STOCK.INX", "C:STOCK.INX");
  EXPECT_EQ(file.size(), 0u);
  // Writing four bytes at offset 4 of an empty file makes it 8 long; the gap from 0 to 3 reads as
  // zero bytes. Reading from 2 therefore gives two zeros and ABCD, six bytes in all.
  file.writeAt(4, "ABCD");
  EXPECT_EQ(file.size(), 8u);
  EXPECT_EQ(file.readAt(2, 100), std::string("\0\0ABCD", 6)) << "fewer bytes past the end";
  file.extendTo(128);
  EXPECT_EQ(file.size(), 128u);
  file.extendTo(16);
  EXPECT_EQ(file.size(), 128u) << "extendTo never shortens";
  EXPECT_EQ(directory.fileBytes("c/STOCK.INX"),
            std::string(4, '\0') + "ABCD" + std::string(120, '\0'));
}

// A disk of the system's files for the files named by their paths.
const Disk kSystemDisk(posixFileSystem(), {}, {});

TEST(RandomAccessFileTest, AWriteToAFullDeviceIsDiskFull) {
  // /dev/full can be opened like a file, but a write to it fails with ENOSPC, so no real disk has
  // to be filled.
  RandomAccessFile file(kSystemDisk, "/dev/full", "the full device");
  EXPECT_EQ(failureOf([&] { file.writeAt(0, "record"); }), FailureKind::DiskFull);
}

TEST(RandomAccessFileTest, AFailureNamesTheCallersLineAndTheFile) {
  RandomAccessFile file(kSystemDisk, "/dev/full", "C:STOCK.DTA (/dev/full)");
  // The write must stay exactly two lines below this one. A line put in between, even a comment,
  // makes the expected number wrong.
  const unsigned callersLine = __LINE__ + 2;
  try {
    file.writeAt(0, "record");
    FAIL() << "the write succeeded";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.line(), callersLine) << "the line of the caller, not of the file layer";
    EXPECT_EQ(failure.detail(), "C:STOCK.DTA (/dev/full): No space left on device");
  }
}

TEST(RandomAccessFileTest, OpeningInAMissingDirectoryIsFileNotFound) {
  EXPECT_EQ(failureOf([] {
              RandomAccessFile(kSystemDisk, "/nonexistent-kartei-directory/STOCK.DTA",
                               "C:STOCK.DTA");
            }),
            FailureKind::FileNotFound);
}

// A file system in memory that counts the readings of its directories.
class CountedListings : public MemoryFileSystem {
 public:
  int list(const fs::path& directory, std::vector<DirectoryEntry>& entries) override {
    // Counted before the call is passed on, so a reading that fails counts as well.
    ++listings;
    return MemoryFileSystem::list(directory, entries);
  }
  int listings = 0;
};

TEST(ListingHoldTest, OneReadingAnswersTheLookUpsOfADirectoryWhileHeld) {
  CountedListings files;
  files.createDirectories("/data");
  const Disk disk = testing::diskIn(files, "/data");
  // Creates the file and closes it at the end of the statement. The small letters matter: a
  // look-up of PRT.CTL misses at the spelling in capitals and has to read the directory.
  RandomAccessFile(disk, "/data/prt.ctl", "PRT.CTL");
  {
    const Disk::ListingHold held = disk.holdListing();
    EXPECT_EQ(disk.find("PRT.CTL"), fs::path("/data/prt.ctl"));
    EXPECT_FALSE(disk.exists("CHAIN.EZ"));
    EXPECT_EQ(disk.list("*.CTL"), Names{"PRT.CTL"});
    EXPECT_EQ(files.listings, 1) << "the names read once";
    // A look-up for a creation reads the directory afresh, and ends the hold.
    RandomAccessFile(disk, disk.pathForCreate("CHAIN.EZ"), "CHAIN.EZ");
    EXPECT_TRUE(disk.exists("CHAIN.EZ"));
    disk.remove("chain.ez");
    EXPECT_FALSE(disk.exists("CHAIN.EZ"));
    // The hold took one reading and pathForCreate the second. CHAIN.EZ was then found and removed
    // at its spelling in capitals without a reading; only the last look-up, which no longer found
    // it there, took the third.
    EXPECT_EQ(files.listings, 3);
  }
  EXPECT_TRUE(disk.exists("prt.ctl"));
  EXPECT_FALSE(disk.exists("CHAIN.EZ"));
  EXPECT_EQ(files.listings, 5) << "without a hold, every look-up past the capitals reads";
}

TEST(FailForErrnoTest, SystemErrorsBecomeTheSystemsFailures) {
  struct Row {
    int error;
    FailureKind kind;
  };
  // Several errors share a kind: a used-up quota counts as a full disk, and a read-only file
  // system, like a refused permission, counts as write protection.
  const std::vector<Row> rows = {
      {ENOENT, FailureKind::FileNotFound},      {ENOSPC, FailureKind::DiskFull},
      {EDQUOT, FailureKind::DiskFull},          {EROFS, FailureKind::DiskWriteProtect},
      {EACCES, FailureKind::DiskWriteProtect},  {EPERM, FailureKind::DiskWriteProtect},
      {EIO, FailureKind::DiskMediaError},       {EMFILE, FailureKind::TooManyFiles},
      {ENFILE, FailureKind::TooManyFiles},      {ENOTDIR, FailureKind::BadFileName},
      {ENAMETOOLONG, FailureKind::BadFileName}, {EISDIR, FailureKind::DeviceIOError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    EXPECT_EQ(failureOf([&] { failForErrno(row.error, "C:STOCK.DTA"); }), row.kind);
  }
}

}  // namespace
}  // namespace kartei
