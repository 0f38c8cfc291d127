// One run per database, a database that checks itself, and no silent loss:
// the built programs in headless mode, two real processes for the lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/layout_file.h"
#include "platform/files/disk.h"
#include "platform/files/journal.h"
#include "platform/terminal/headless.h"
#include "tests/app/program_binary.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/files/support/file_faults.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

// The final screen as one text, its rows joined, so that a message that
// runs on to the next row reads whole.
std::string lastScreenRows(const ProgramRun& run) {
  std::string screen = finalScreen(run.screens);
  std::erase(screen, '\n');
  return screen;
}

// A live record of C:STOCK (NAME 20, QTY# 5): 26 bytes.
std::string stockRecord(const std::string& name, const std::string& quantity) {
  return name + std::string(20 - name.size(), ' ') + quantity +
         std::string(5 - quantity.size(), ' ') + "\r";
}

// A database that breaks what a sound one keeps, made by changing a few
// bytes of C:STOCK (entries of 8 bytes, data records of 26) or by removing
// or cutting a file. No journal explains any of them: the opening refuses
// each and writes nothing, the check names it and changes nothing, the
// repair keeps every record that is still one. A journal that does not
// fit the files is made by `make`: it is kept and never applied, the
// repair refuses it too, and once it is set aside as the refusal says,
// the database is as it was.
struct Damage {
  const char* what;
  std::string file;
  std::size_t offset;
  std::optional<std::string> bytes;  // none: the file is removed; "": it ends at offset
  std::string fault;                 // the first fault --check names; {DIR} the directory
  std::vector<std::string> kept;     // the keys shown after the repair
  std::string repairLine = {};       // a line the repair's report begins with
  std::function<void(const fs::path&)> make = {};  // makes the journal, in place of `bytes`
};

class LockAndDamageTest : public ::testing::Test {
 protected:
  // C:STOCK: NUTS 40, BOLTS 7 (deleted), SCREWS 120.
  LockAndDamageTest() { EXPECT_EQ(runHeadless(directory_.path(), kWithFreeSlot).status, 0); }

  ProgramRun run(const std::string& keys, const std::string& arguments = "",
                 const std::string& program = "kartei") {
    return runHeadless(directory_.path(), keys, arguments, builtProgram(program));
  }
  std::string bytes(const std::string& name) const { return directory_.fileBytes(name); }
  void write(const std::string& name, const std::string& bytes) const {
    directory_.writeFile(name, bytes);
  }
  // Overwrites bytes of a file in place.
  void patch(const std::string& name, std::size_t offset, const std::string& replacement) const {
    std::string contents = bytes(name);
    contents.replace(offset, replacement.size(), replacement);
    write(name, contents);
  }
  const fs::path& path() const { return directory_.path(); }
  // Every name in the directory with its bytes ("NAME/" for a directory),
  // but for the files of the runs' keys, screens and output.
  std::map<std::string, std::string> directoryFiles() const {
    std::map<std::string, std::string> files = filesIn(path());
    std::erase_if(files, [](const auto& file) { return file.first.ends_with(".txt"); });
    return files;
  }

  // The check names the damage first and the opening refuses it, both
  // changing nothing; a journal is kept, the repair refuses it too, and it
  // is then set aside as the refusal says.
  void expectCheckedAndRefused(const Damage& damage) {
    const std::map<std::string, std::string> damaged = directoryFiles();
    const std::string fault =
        std::regex_replace(damage.fault, std::regex("\\{DIR\\}"), path().string());
    const fs::path journal = path() / ".STOCK.journal";
    const std::string setAside = "mv '" + journal.string() + "' '" + journal.string() + ".kept'";
    const std::string remedy = damage.make ? setAside : "kartei --repair C:STOCK";

    ProgramRun check = run("", "--check C:STOCK");
    EXPECT_EQ(check.status, 1);
    const std::string kept =
        damage.make ? "; it is kept: to open C:STOCK without it, set it aside: " + setAside : "";
    EXPECT_TRUE(check.output.starts_with(fault + kept + "\n")) << check.output;
    EXPECT_EQ(directoryFiles(), damaged) << "the check changes nothing";

    ProgramRun opened = run(kOpenStock + kEndRun);
    EXPECT_EQ(opened.status, 1);
    EXPECT_TRUE(contains(lastScreenRows(opened), fault)) << opened.screens;
    EXPECT_TRUE(contains(opened.errors, remedy)) << opened.errors;
    EXPECT_EQ(directoryFiles(), damaged) << "the opening writes nothing";
    if (!damage.make) return;
    EXPECT_EQ(run("", "--repair C:STOCK").status, 1) << "the repair applies no such journal";
    EXPECT_EQ(directoryFiles(), damaged) << "the repair writes nothing";
    fs::rename(journal, journal.string() + ".kept");
  }

  // The repair mends the database, keeping the old index and every record
  // that is still one.
  void expectRepaired(const Damage& damage) {
    ProgramRun repaired = run("", "--repair C:STOCK");
    EXPECT_EQ(repaired.status, 0) << repaired.output << repaired.errors;
    EXPECT_TRUE(repaired.output.starts_with(damage.repairLine)) << repaired.output;
    EXPECT_TRUE(repaired.output.ends_with("C:STOCK: no faults\n")) << repaired.output;
    // An index of no bytes leaves nothing to keep.
    EXPECT_EQ(fs::exists(path() / "STOCK.BAK"),
              damage.file != "STOCK.INX" || (damage.bytes && !damage.bytes->empty()));
    EXPECT_EQ(run("", "--check C:STOCK").output, "C:STOCK: no faults\n");
    for (const std::string& key : damage.kept) {
      ProgramRun shown = run(kOpenStock + "{F4}" + key + "\n{SNAP}\n" + kEndRun);
      EXPECT_TRUE(contains(shown.screens, "NAME         " + key)) << shown.screens;
    }
  }

 private:
  TemporaryDirectory directory_;
};

void expectRefused(const ProgramRun& second) {
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(std::regex_search(lastScreenRows(second),
                                std::regex("C:STOCK is open in another run \\(process [0-9]+\\)")))
      << lastScreenRows(second);
}

TEST_F(LockAndDamageTest, ASecondRunOfEitherProgramIsRefusedAndChangesNothing) {
  BackgroundRun first(path(), kOpenStock + "{SNAP}");
  ASSERT_TRUE(first.waitForSnapshots(1));
  const std::string index = bytes("STOCK.INX");
  const std::string data = bytes("STOCK.DTA");

  expectRefused(run(kOpenStock + "{F1}NEW\n1\nY\n"));
  expectRefused(run(kOpenStock + "{F9}NAME\nITEM\nY\n"));
  EXPECT_EQ(run("", "--check C:STOCK").status, 1);
  EXPECT_EQ(bytes("STOCK.INX"), index);
  EXPECT_EQ(bytes("STOCK.DTA"), data);

  // A hand-off to the sort program written while the first run has the database.
  write("CHAIN.EZ", std::string("\"C:STOCK\",25,8,80\r\n\x1a", 21));
  expectRefused(run("", "", "ixorder"));
  EXPECT_TRUE(fs::exists(path() / "CHAIN.EZ")) << "the hand-off stays for its owner";
  fs::remove(path() / "CHAIN.EZ");

  first.type(kEndRun);
  EXPECT_EQ(first.finish(), 0);
  EXPECT_EQ(run(kOpenStock + kEndRun).status, 0) << "the lock ends with the run";
}

TEST_F(LockAndDamageTest, NoThirdRunSlipsIntoARoundOfSor) {
  BackgroundRun first(path(), kOpenStock + "{F7}{SNAP}");
  ASSERT_TRUE(first.waitForSnapshots(1)) << "ixorder asks for the field";
  ASSERT_TRUE(fs::exists(path() / "CHAIN.EZ"));

  // While ixorder has the database: a start is a normal one and leaves the
  // hand-off alone; opening the database is refused.
  ProgramRun second = run("{SNAP}" + kOpenStock);
  expectRefused(second);
  EXPECT_TRUE(contains(second.screens, "Which drive (ABCD) has the Data:"));
  EXPECT_TRUE(fs::exists(path() / "CHAIN.EZ"));

  // Sorted by quantity, descending; kartei starts again on the sorted index.
  first.type("QTY#\nD\n{SNAP}");
  ASSERT_TRUE(first.waitForSnapshots(2));
  expectRefused(run(kOpenStock));
  first.type(kEndRun);
  EXPECT_EQ(first.finish(), 0);

  ProgramRun after = run(kOpenStock + "{F4}#1\n{SNAP}\n\n" + kEndRun);
  EXPECT_EQ(after.status, 0);
  EXPECT_TRUE(contains(after.screens, "SCREWS")) << "the third run finds the finished index";
}

TEST_F(LockAndDamageTest, TheMomentsBetweenTheProgramsOfASortAreCovered) {
  Disk disk = diskIn(posixFileSystem(), path());
  {
    // ixorder has written the hand-back and is about to start kartei.
    DatabaseLock held = disk.lockDatabase("C:STOCK");
    write("CHAIN.EZ", std::string("\"C:STOCK\",-1\r\n\x1a", 15));
    expectRefused(run(""));
    EXPECT_TRUE(fs::exists(path() / "CHAIN.EZ"));
  }
  ProgramRun reopened = run("{SNAP}" + kEndRun);
  EXPECT_EQ(reopened.status, 0);
  EXPECT_TRUE(reopened.screens.find("FILE:STOCK") < reopened.screens.find("--- screen final"))
      << "no question before the menu";
  EXPECT_FALSE(fs::exists(path() / "CHAIN.EZ"));
}

// The journal that a change of data record 1 and entry 1 of C:`name`
// leaves when the power goes as it begins to write the .DTA: sealed and
// complete, the files untouched. It is taken away from `directory`.
std::string journalCutShort(const fs::path& directory, const std::string& name) {
  FaultyFileSystem faulty(posixFileSystem());
  const Disk disk = diskIn(faulty, directory);
  Journal journal(disk, "C:" + name, journalRules());
  RandomAccessFile data(disk, directory / (name + ".DTA"), name + ".DTA");
  RandomAccessFile index(disk, directory / (name + ".INX"), name + ".INX");
  {
    // 1 to 4 create, name, write and flush the journal; 5 writes the .DTA.
    const FaultPlan cut(faulty, 5, FileFault::PowerCut);
    FileChange change(journal, {{'D', &data}, {'I', &index}});
    change.write('D', 0, "NAILS");
    change.write('I', 0, "NA");
    change.commit();
  }
  const fs::path path = directory / ("." + name + ".journal");
  std::string bytes = readFile(path);
  fs::remove(path);
  return bytes;
}

// Places of C:STOCK's journal of journalCutShort (kartei(5)): the record
// length, the .DTA's old and new lengths, the offset of its piece.
constexpr std::size_t kJournalRecordLength = 14;
constexpr std::size_t kJournalDataOldLength = 21;
constexpr std::size_t kJournalDataNewLength = 29;
constexpr std::size_t kJournalDataPieceOffset = 59;

// A number of a journal: `size` bytes, little-endian, at `at`.
struct JournalNumber {
  std::size_t at;
  int size;
  std::uint64_t value;
};

// C:STOCK's journal of journalCutShort with `numbers` put in, sealed again
// with its checksum.
std::function<void(const fs::path&)> journalWith(std::vector<JournalNumber> numbers) {
  return [numbers](const fs::path& directory) {
    std::string journal = journalCutShort(directory, "STOCK");
    for (const JournalNumber& number : numbers)
      for (int i = 0; i < number.size; ++i)
        journal[number.at + static_cast<std::size_t>(i)] =
            static_cast<char>(number.value >> (8 * i) & 0xFF);
    journal.resize(journal.size() - 4);
    const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(journal.data()),
                             static_cast<uInt>(journal.size()));
    for (int i = 0; i < 4; ++i) journal += static_cast<char>(crc >> (8 * i) & 0xFF);
    writeFile(directory / ".STOCK.journal", journal);
  };
}

// The journal of C:OTHER, a copy of C:STOCK, under the name of STOCK's.
void journalOfAnotherDatabase(const fs::path& directory) {
  for (const char* extension : {".HDR", ".INX", ".DTA"})
    fs::copy_file(directory / ("STOCK" + std::string(extension)),
                  directory / ("OTHER" + std::string(extension)));
  writeFile(directory / ".STOCK.journal", journalCutShort(directory, "OTHER"));
  for (const char* extension : {".HDR", ".INX", ".DTA"})
    fs::remove(directory / ("OTHER" + std::string(extension)));
}

// A journal that does not fit C:STOCK, made by `make`, and the fault
// after "C:.STOCK.journal (DIR/.STOCK.journal) is never applied to C:STOCK: ".
Damage journalDamage(const char* what, const std::string& fault,
                     std::function<void(const fs::path&)> make) {
  return {what,
          ".STOCK.journal",
          0,
          {},
          "C:.STOCK.journal ({DIR}/.STOCK.journal) is never applied to C:STOCK: " + fault,
          {"NUTS", "SCREWS"},
          {},
          std::move(make)};
}

std::vector<Damage> journalDamages() {
  return {
      journalDamage("a journal of another database", "it was written for the database \"OTHER\"",
                    journalOfAnotherDatabase),
      journalDamage("a journal of another layout",
                    "it was written for data records of 27 bytes and index entries of 8, but "
                    "C:STOCK.HDR gives data records of 26 bytes and index entries of 8",
                    journalWith({{kJournalRecordLength, 2, 27}})),
      journalDamage(
          "a journal of files that have changed since",
          "C:STOCK.DTA is 256 bytes long, but the change it would undo left it 384 bytes long",
          journalWith({{kJournalDataOldLength, 8, 384}, {kJournalDataNewLength, 8, 384}})),
      journalDamage("a journal whose piece lies past its old length",
                    "its piece of C:STOCK.DTA at 9223372036854775808 runs past the 256 bytes the "
                    "file had",
                    journalWith({{kJournalDataPieceOffset, 8, std::uint64_t{1} << 63}})),
      journalDamage("a journal of absurd lengths",
                    "it gives C:STOCK.DTA a length of 1073741824 bytes, more than any "
                    "database's (41594240)",
                    journalWith({{kJournalDataOldLength, 8, std::uint64_t{1} << 30}})),
      journalDamage("a journal of 3 GiB",
                    "it is 3221225472 bytes long, more than the journal of one change of any "
                    "database (43517650)",
                    [](const fs::path& directory) {
                      writeFile(directory / ".STOCK.journal", "");
                      fs::resize_file(directory / ".STOCK.journal", std::uintmax_t{3} << 30);
                    }),
      journalDamage(
          "a directory as the journal", "it is a directory, not a journal",
          [](const fs::path& directory) { fs::create_directory(directory / ".STOCK.journal"); }),
      journalDamage("a FIFO as the journal",
                    "it is no regular file but a FIFO, a socket or a device",
                    [](const fs::path& directory) {
                      ASSERT_EQ(::mkfifo((directory / ".STOCK.journal").c_str(), 0600), 0);
                    }),
      journalDamage("a symbolic link as the journal",
                    "it is a symbolic link, which is never followed",
                    [](const fs::path& directory) {
                      fs::create_symlink("STOCK.DTA", directory / ".STOCK.journal");
                    }),
  };
}

TEST_F(LockAndDamageTest, DamagedDatabasesAreCheckedAndRefusedUntilRepairedWithoutLosingARecord) {
  const std::vector<std::string> both = {"NUTS", "SCREWS"};
  const std::string setAside = "C:STOCK.DTA data record 1 is not a record: its slot is free";
  std::vector<Damage> damages = {
      {"a number beyond the slots", "STOCK.INX", 20, "0005",
       "C:STOCK.INX slot 3 names data record 5, but the index has 3 slots", both},
      {"record 9999", "STOCK.INX", 20, "9999",
       "C:STOCK.INX slot 3 names data record 9999, but the index has 3 slots", both},
      {"two entries naming one record", "STOCK.INX", 20, "0001",
       "C:STOCK.INX slot 3 names data record 1 twice", both},
      {"digits that are not digits", "STOCK.INX", 4, "00a1",
       "C:STOCK.INX slot 1 has \"00a1\" as its data record number, not four digits", both},
      {"a number with an exponent, too large to read", "STOCK.INX", 4, "9E99",
       "C:STOCK.INX slot 1 has \"9E99\" as its data record number, not four digits", both},
      {"an entry that ends in a blank", "STOCK.INX", 15, " ",
       "C:STOCK.INX slot 2 is neither an entry nor the end record", both},
      {"prefixes that disagree", "STOCK.INX", 0, "XX",
       "C:STOCK.INX slot 1 has prefixes that do not agree with data record 1", both},
      {"a live entry of a deleted record", "STOCK.INX", 8, "B",
       "C:STOCK.INX slot 2 is live but data record 2 is deleted", both},
      {"a free entry of a stored record", "STOCK.INX", 16, "/",
       "C:STOCK.INX slot 3 is free but data record 3 holds a record", both},
      {"a live record where the data end record belongs",
       "STOCK.DTA",
       78,
       stockRecord("WASHERS", "9"),
       "C:STOCK.DTA holds a record at data record 4, where its end record belongs, which no "
       "entry of the index names",
       {"NUTS", "SCREWS", "WASHERS"}},
      {"a missing index", "STOCK.INX", 0, std::nullopt, "C:STOCK.INX is missing", both},
      {"an empty index", "STOCK.INX", 0, "",
       "C:STOCK.DTA holds data record 1, but the index has no entries", both},
      {"a live record zeroed before others",
       "STOCK.DTA",
       0,
       std::string(26, '\0'),
       "C:STOCK.DTA data record 1 (slot 1) was never written",
       {"SCREWS"},
       setAside},
      {"a live record that begins with an end mark",
       "STOCK.DTA",
       0,
       "\\",
       "C:STOCK.DTA data record 1 (slot 1) is an end record",
       {"SCREWS"},
       setAside},
      {"a data file cut inside its last record",
       "STOCK.DTA",
       62,
       "",
       "C:STOCK.DTA data record 3 (slot 3) is not a record: it does not end in a carriage return",
       {"NUTS"},
       "C:STOCK.DTA data record 3 is cut short by the end of the file: its slot is free, its "
       "bytes are set aside in C:STOCK.SAV: \"SCREWS    \"\n"},
  };
  const std::vector<Damage> journals = journalDamages();
  damages.insert(damages.end(), journals.begin(), journals.end());
  const std::map<std::string, std::string> sound = {{"STOCK.HDR", bytes("STOCK.HDR")},
                                                    {"STOCK.INX", bytes("STOCK.INX")},
                                                    {"STOCK.DTA", bytes("STOCK.DTA")}};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    emptyDirectory(path());
    for (const auto& [name, contents] : sound) write(name, contents);
    if (damage.make)
      damage.make(path());
    else if (!damage.bytes)
      fs::remove(path() / damage.file);
    else if (damage.bytes->empty())
      write(damage.file, bytes(damage.file).substr(0, damage.offset));
    else
      patch(damage.file, damage.offset, *damage.bytes);
    expectCheckedAndRefused(damage);
    expectRepaired(damage);
  }
}

// Shapes of C:STOCK that the scan of the index reads as it stands, and
// bytes of the .DTA past its data end record, which lie outside the
// database (its .DTA already holds an extra end record at data record 5,
// written by the last ADD's empty form). Each opens unchanged and passes
// the check, a record past the end being a notice; SOR works on it, and so
// do ADDs (into the free slot, then at the end, whose empty form writes the
// data end record at 6), which set aside what they write over past the end.
struct Patch {
  std::string file;
  std::size_t offset;
  std::string bytes;  // "": the file ends at offset
};
struct Shape {
  const char* what;
  std::vector<Patch> patches;
  std::string notices = {};   // the lines --check writes before "no faults"
  std::string setAside = {};  // what STOCK.SAV holds after the ADDs
};

TEST_F(LockAndDamageTest, TheShapesThatTheScanReadsOpenAndNothingPastTheEndIsLost) {
  const std::string old = stockRecord("OLD", "1");
  const std::string oldNotice =
      "C:STOCK.DTA data record 6 lies past the end record and holds a record that no entry "
      "names: it is outside the database and kept (kartei --repair would take it in)\n";
  const std::vector<Shape> shapes = {
      {"an index that ends after its last entry", {{"STOCK.INX", 24, ""}}},
      {"zero bytes after the last entry", {{"STOCK.INX", 24, std::string(8, '\0')}}},
      {"an end record with more than blanks after its mark", {{"STOCK.INX", 25, "END0001"}}},
      {"a data file without its end record", {{"STOCK.DTA", 78, std::string(26, '\0')}}},
      {"a data file that ends after its last record", {{"STOCK.DTA", 78, ""}}},
      {"a live record past the end", {{"STOCK.DTA", 130, old}}, oldNotice, old},
      {"both", {{"STOCK.INX", 24, ""}, {"STOCK.DTA", 130, old}}, oldNotice, old},
  };
  const std::map<std::string, std::string> sound = directoryFiles();
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.what);
    emptyDirectory(path());
    for (const auto& [name, contents] : sound) write(name, contents);
    for (const Patch& change : shape.patches) {
      std::string contents = bytes(change.file);
      contents.resize(std::max(contents.size(), change.offset + change.bytes.size()), '\0');
      if (change.bytes.empty()) contents.resize(change.offset);
      write(change.file, contents.replace(change.offset, change.bytes.size(), change.bytes));
    }
    const std::map<std::string, std::string> shaped = directoryFiles();

    ProgramRun check = run("", "--check C:STOCK");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output, shape.notices + "C:STOCK: no faults\n");
    EXPECT_EQ(run(kOpenStock + kEndRun).status, 0);
    EXPECT_EQ(directoryFiles(), shaped) << "the opening writes nothing";
    EXPECT_EQ(run(kOpenStock + "{F7}NAME\nA\n" + kEndRun).status, 0) << "SOR works on it";

    ProgramRun added = run(kOpenStock + "{F1}NAILS\n5\nY\nTACKS\n3\nY\n\n" + kEndRun);
    EXPECT_EQ(added.status, 0) << lastScreenRows(added);
    EXPECT_EQ(run("", "--check C:STOCK").output, "C:STOCK: no faults\n");
    EXPECT_EQ(fs::exists(path() / "STOCK.SAV") ? bytes("STOCK.SAV") : "", shape.setAside);
    ProgramRun shown = run(kOpenStock + "{F4}TACKS\n{SNAP}\n" + kEndRun);
    EXPECT_TRUE(contains(shown.screens, "NAME         TACKS")) << shown.screens;
  }
}

// A definition over the files of C:STOCK whose .HDR was lost (and maybe
// more): it cuts and writes over nothing that holds anything. The same
// layout finds its records again, at once or through the repair; another
// layout leaves the old bytes where they are; a definition from a file
// refuses, naming what is in its way.
struct Definition {
  const char* what;
  std::vector<std::string> lost;  // removed with the .HDR
  std::string keys;               // the definition at the screen, or
  std::string arguments = {};     // the import that defines
  std::string refusal = {};       // what the opening or the import says
};

const std::vector<Definition> kLostLayoutDefinitions = {
    {"the same layout at the screen", {}, kDefineStock},
    {"the same layout at the screen, the index lost too",
     {"STOCK.INX"},
     kDefineStock,
     {},
     "C:STOCK.DTA holds data record 1, but the index has no entries"},
    {"another layout at the screen",
     {},
     "C\nSTOCK\nY\nITEM\n10\n\n\n",
     {},
     "C:STOCK is damaged: kartei --check C:STOCK lists its faults"},
    {"the import",
     {},
     "",
     "--import C:STOCK --from new.csv --define",
     "C:STOCK.DTA holds data, but C:STOCK.HDR, its layout, is missing"},
    {"the import, the data lost",
     {"STOCK.DTA"},
     "",
     "--import C:STOCK --from new.csv --define",
     "C:STOCK.INX holds index entries, but C:STOCK.HDR, its layout, is missing"},
};

TEST_F(LockAndDamageTest, ADefinitionKeepsTheRecordsItFinds) {
  write("new.csv", "ITEM\r\nNEW\r\n");
  const std::map<std::string, std::string> sound = directoryFiles();
  for (const Definition& definition : kLostLayoutDefinitions) {
    SCOPED_TRACE(definition.what);
    emptyDirectory(path());
    for (const auto& [name, contents] : sound) write(name, contents);
    fs::remove(path() / "STOCK.HDR");
    for (const std::string& name : definition.lost) fs::remove(path() / name);
    std::map<std::string, std::string> kept = directoryFiles();

    ProgramRun defined = run(definition.keys + kEndRun, definition.arguments);
    const std::string said = lastScreenRows(defined) + defined.errors;
    EXPECT_EQ(defined.status, definition.refusal.empty() ? 0 : 1) << said;
    EXPECT_TRUE(contains(said, definition.refusal)) << said;
    if (!definition.keys.empty()) kept["STOCK.HDR"] = bytes("STOCK.HDR");
    // What it writes where nothing was (the .DTA that the lock creates, an
    // index of no entries) takes nothing away.
    std::map<std::string, std::string> after = directoryFiles();
    std::erase_if(after, [&kept](const auto& file) {
      return !kept.contains(file.first) &&
             (file.second.empty() || file.second.starts_with("\\\r\n\x1a"));
    });
    EXPECT_EQ(after, kept) << "nothing it found is cut or written over";
    if (definition.keys != kDefineStock) continue;

    if (!definition.refusal.empty()) {
      EXPECT_EQ(run("", "--repair C:STOCK").status, 0);
    }
    EXPECT_EQ(run("", "--check C:STOCK").output, "C:STOCK: no faults\n");
    for (const char* key : {"NUTS", "SCREWS"}) {
      ProgramRun shown = run(kOpenStock + "{F4}" + key + "\n{SNAP}\n" + kEndRun);
      EXPECT_TRUE(contains(shown.screens, std::string("NAME         ") + key)) << shown.screens;
    }
  }
}

TEST_F(LockAndDamageTest, ARepairSetsAsideWhatIsNoRecordBeforeAnAddMayWriteOverIt) {
  patch("STOCK.DTA", 0, std::string(26, 'x'));
  const std::string notARecord = bytes("STOCK.DTA").substr(0, 26);
  ProgramRun repaired = run("", "--repair C:STOCK");
  EXPECT_EQ(repaired.status, 0) << repaired.errors;
  EXPECT_TRUE(contains(repaired.output, "set aside in C:STOCK.SAV: \"" + notARecord + "\""))
      << repaired.output;
  EXPECT_EQ(bytes("STOCK.SAV"), notARecord);
  // The next ADDs take the free slots, the set-aside one among them.
  EXPECT_EQ(run(kOpenStock + "{F1}NAILS\n5\nY\nTACKS\n3\nY\n\n" + kEndRun).status, 0);
  EXPECT_EQ(bytes("STOCK.SAV"), notARecord);
  EXPECT_EQ(run("", "--check C:STOCK").output, "C:STOCK: no faults\n");
}

TEST_F(LockAndDamageTest, EveryRepairKeepsTheIndexItReplacesUnderANameOfItsOwn) {
  std::vector<std::string> replaced;
  for (const char* backup : {"STOCK.BAK", "STOCK.BK1", "STOCK.BK2"}) {
    SCOPED_TRACE(backup);
    patch("STOCK.INX", 0, std::string(2, static_cast<char>('X' + replaced.size())));
    replaced.push_back(bytes("STOCK.INX"));
    ProgramRun repaired = run("", "--repair C:STOCK");
    EXPECT_EQ(repaired.status, 0) << repaired.errors;
    EXPECT_TRUE(contains(repaired.output, std::string("the old index is C:") + backup))
        << repaired.output;
  }
  EXPECT_EQ(bytes("STOCK.BAK"), replaced[0]);
  EXPECT_EQ(bytes("STOCK.BK1"), replaced[1]);
  EXPECT_EQ(bytes("STOCK.BK2"), replaced[2]);
  for (int n = 3; n <= 9; ++n) write("STOCK.BK" + std::to_string(n), "x");
  const std::map<std::string, std::string> full = directoryFiles();
  ProgramRun refused = run("", "--repair C:STOCK");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.errors, "C:STOCK.BAK to C:STOCK.BK9")) << refused.errors;
  EXPECT_EQ(directoryFiles(), full) << "nothing is written";
}

TEST_F(LockAndDamageTest, ALayoutOfAnotherRecordLengthIsRefusedByTheRepairWithBothLengths) {
  patch("STOCK.HDR", 7, "21");
  const std::map<std::string, std::string> before = directoryFiles();
  ProgramRun refused = run("", "--repair C:STOCK");
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.errors, "data records of 27 bytes, but C:STOCK.DTA (256 bytes)"))
      << refused.errors;
  EXPECT_EQ(directoryFiles(), before);
}

TEST_F(LockAndDamageTest, ACheckOfADatabaseThatIsNotThereCreatesNothing) {
  ProgramRun check = run("", "--check C:NOPE");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.errors, "kartei: C:NOPE is no database: there is no C:NOPE.HDR\n");
  EXPECT_FALSE(fs::exists(path() / "NOPE.DTA"));
  // A database of which a file is missing is there, with that fault.
  fs::remove(path() / "STOCK.HDR");
  const std::map<std::string, std::string> before = directoryFiles();
  ProgramRun partial = run("", "--check C:STOCK");
  EXPECT_EQ(partial.status, 1);
  EXPECT_EQ(partial.output, "C:STOCK.HDR is missing\n");
  EXPECT_EQ(directoryFiles(), before);
}

TEST_F(LockAndDamageTest, TheHiddenFileOfAKilledReplaceIsRemovedAtTheNextOpening) {
  write(".STOCK.INX.999999999.1", std::string(4096, 'x'));  // a process that cannot exist
  write(".SALES.RPT.999999999.2", "x");
  write(".notes", "a file of the user's own");
  fs::create_directory(path() / ".X.HDR.999999.1");  // of that shape, but no file of ours
  ProgramRun check = run("", "--check C:STOCK");
  EXPECT_TRUE(contains(check.output, ".STOCK.INX.999999999.1 was left by a run that was killed"))
      << check.output;
  EXPECT_TRUE(fs::exists(path() / ".STOCK.INX.999999999.1")) << "the check removes nothing";
  EXPECT_EQ(run(kOpenStock + kEndRun).status, 0);
  EXPECT_TRUE(fs::is_directory(path() / ".X.HDR.999999.1"));
  EXPECT_FALSE(fs::exists(path() / ".STOCK.INX.999999999.1"));
  EXPECT_FALSE(fs::exists(path() / ".SALES.RPT.999999999.2"));
  EXPECT_TRUE(fs::exists(path() / ".notes"));
}

// The slots a script of ADD, MOD and DEL leaves after its first `done`
// commands: slot -> name and quantity.
using Records = std::map<int, std::pair<std::string, std::string>>;

constexpr int kAdds = 60;
constexpr int kModifies = 20;
constexpr int kDeletes = 20;

std::string numbered(const char* prefix, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%03d", prefix, n);
  return text;
}

// Every command ends with {SNAP}: its snapshot shows that it was confirmed.
std::string killScript() {
  std::string keys = defineStockAs("KILL") + "{F1}";
  for (int i = 1; i <= kAdds; ++i)
    keys += numbered("R", i) + "\n" + std::to_string(i) + "\nY\n{SNAP}";
  keys += "\n";
  for (int i = 1; i <= kModifies; ++i)
    keys += "{F2}#" + std::to_string(i) + "\nM\n" + numbered("M", i) + "\n\nY\n{SNAP}\n";
  for (int i = 1; i <= kDeletes; ++i)
    keys += "{F3}#" + std::to_string(kAdds - i + 1) + "\nDELETE\n{SNAP}\n";
  return keys + kEndRun;
}

Records expectedAfter(int done) {
  Records records;
  int step = 0;
  for (int i = 1; i <= kAdds && step < done; ++i, ++step)
    records[i] = {numbered("R", i), std::to_string(i)};
  for (int i = 1; i <= kModifies && step < done; ++i, ++step) records[i].first = numbered("M", i);
  for (int i = 1; i <= kDeletes && step < done; ++i, ++step) records.erase(kAdds - i + 1);
  return records;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The live records of KILL as the files hold them.
Records storedRecords(const TemporaryDirectory& directory) {
  const std::string index = directory.fileBytes("KILL.INX");
  const std::string data = directory.fileBytes("KILL.DTA");
  Records records;
  for (std::size_t slot = 1; slot * 8 <= index.size(); ++slot) {
    const std::string entry = index.substr((slot - 1) * 8, 8);
    if (entry[0] == '\\' || entry[0] == '\0') break;
    if (entry[0] == '/') continue;
    const std::size_t record = static_cast<std::size_t>(std::stoi(entry.substr(4)));
    const std::string bytes = data.substr((record - 1) * 26, 26);
    records[static_cast<int>(slot)] = {trimmed(bytes.substr(0, 20)), trimmed(bytes.substr(20, 5))};
  }
  return records;
}

// Runs the kill script to its end once: how long a whole run takes here.
std::chrono::microseconds wholeScriptTime(const std::string& keys) {
  TemporaryDirectory directory;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(runHeadless(directory.path(), keys).status, 0);
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// Starts `arguments` of the built kartei in `directory` and kills it after
// `delay`, counted from the moment the file `awaited` appears when there is
// one; true when it was still running then.
bool killedWhileRunning(const fs::path& directory, const std::vector<std::string>& arguments,
                        std::chrono::microseconds delay,
                        const std::optional<fs::path>& awaited = std::nullopt) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::chdir(directory.c_str());
    std::vector<char*> argv{const_cast<char*>("kartei")};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(builtProgram("kartei").c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (awaited && !fs::exists(*awaited)) {
    if (::waitpid(child, &status, WNOHANG) == child) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::this_thread::sleep_for(delay);
  const bool running = ::kill(child, SIGKILL) == 0;
  ::waitpid(child, &status, 0);
  return running && WIFSIGNALED(status);
}

TEST(KillTest, ARunKilledAtAnyMomentLosesNothingThatWasConfirmed) {
  constexpr int kRuns = 40;
  std::mt19937 random(20261224);
  const std::string keys = killScript();
  const auto span = static_cast<unsigned>(wholeScriptTime(keys).count());
  int rolledBack = 0;
  std::vector<int> killedAfter;
  for (int round = 0; round < kRuns; ++round) {
    SCOPED_TRACE(round);
    TemporaryDirectory directory;
    directory.writeFile("keys.txt", keys);
    killedWhileRunning(directory.path(), {"--keys", "keys.txt", "--screen-out", "screens.txt"},
                       std::chrono::microseconds(random() % span));
    if (!fs::exists(directory / "KILL.HDR")) continue;  // killed before the definition

    const int confirmed = countSnapshots(directory.fileBytes("screens.txt"));
    killedAfter.push_back(confirmed);
    const std::string before = directory.fileBytes("KILL.INX") + directory.fileBytes("KILL.DTA");
    ProgramRun opened = runHeadless(directory.path(), "C\nKILL\n" + kEndRun);
    ASSERT_EQ(opened.status, 0) << opened.screens;
    rolledBack += before != directory.fileBytes("KILL.INX") + directory.fileBytes("KILL.DTA");
    ProgramRun check = runHeadless(directory.path(), "", "--check C:KILL");
    EXPECT_EQ(check.status, 0) << check.output;

    const Records stored = storedRecords(directory);
    EXPECT_TRUE(stored == expectedAfter(confirmed) || stored == expectedAfter(confirmed + 1))
        << "killed after " << confirmed << " confirmed commands";
  }
  std::string figures;
  for (int confirmed : killedAfter) figures += " " + std::to_string(confirmed);
  std::printf("kill test: %zu runs killed after confirmed commands%s; %d rolled back at opening\n",
              killedAfter.size(), figures.c_str(), rolledBack);
}

// What a directory holds of C:KILL: its records as exported, or that
// there is no such database (a definition cut short being rolled back by
// the export's opening).
std::string killDatabase(const TemporaryDirectory& directory) {
  ProgramRun run = runHeadless(directory.path(), "", "--export C:KILL --to -");
  if (contains(run.errors, "C:KILL is no database")) return "no database";
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(runHeadless(directory.path(), "", "--check C:KILL").output, "C:KILL: no faults\n");
  return run.output;
}

// A command of the command line killed at random moments, on the database
// that its variant makes first (keys, then a command of its own).
struct KilledCommand {
  const char* name;      // of the test case
  std::string defined;   // the keys that define C:KILL first; none for --define
  std::string prepared;  // a command run then; none when empty
  std::string arguments;
  int runs;
};

const std::string kImportDefining = "--import C:KILL --from rows.csv --define";
const KilledCommand kKilledCommands[] = {
    {"ImportIntoFreeSlots",
     defineStockAs("KILL") + "{F1}NUTS\n40\nY\nBOLTS\n7\nY\n\n{F3}#1\nDELETE\n\n" + kEndRun, "",
     "--import C:KILL --from rows.csv", 24},
    {"ImportDefining", "", "", kImportDefining, 24},
    {"AlterLonger", "", kImportDefining, "--alter C:KILL --length NAME=30 --add PLACE=12", 40},
    {"AlterShorter", "", kImportDefining, "--alter C:KILL --length NAME=4 --force", 40},
};

class KilledCommandTest : public ::testing::TestWithParam<KilledCommand> {};

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  for (std::istringstream in(text); in;)
    if (std::string word; in >> word) words.push_back(word);
  return words;
}

TEST_P(KilledCommandTest, LeavesTheDatabaseBeforeOrAfterIt) {
  constexpr int kRows = 9000;
  std::mt19937 random(20261225);
  std::string rows = "NAME,QTY#\r\n";
  for (int i = 1; i <= kRows; ++i) rows += numbered("ROW", i) + "," + std::to_string(i) + "\r\n";
  const KilledCommand& variant = GetParam();
  TemporaryDirectory model;
  if (!variant.defined.empty()) {
    ASSERT_EQ(runHeadless(model.path(), variant.defined).status, 0);
  }
  model.writeFile("rows.csv", rows);
  if (!variant.prepared.empty()) {
    ASSERT_EQ(runHeadless(model.path(), "", variant.prepared).status, 0);
  }
  const std::map<std::string, std::string> start = filesIn(model.path());
  const std::string before = killDatabase(model);
  const auto whole = std::chrono::steady_clock::now();
  ASSERT_EQ(runHeadless(model.path(), "", variant.arguments).status, 0);
  const auto span = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - whole)
                                              .count());
  const std::string after = killDatabase(model);
  ASSERT_NE(before, after);

  int killed = 0;
  int journals = 0;
  const std::vector<std::string> arguments = wordsOf(variant.arguments);
  for (int round = 0; round < variant.runs; ++round) {
    SCOPED_TRACE(round);
    TemporaryDirectory directory;
    for (const auto& [name, bytes] : start) directory.writeFile(name, bytes);
    // Every other round is killed while the files are being changed: within
    // a hundredth of the whole run after its journal appears.
    const fs::path journal = directory / ".KILL.journal";
    killed += round % 2 == 0
                  ? killedWhileRunning(directory.path(), arguments,
                                       std::chrono::microseconds(random() % span))
                  : killedWhileRunning(directory.path(), arguments,
                                       std::chrono::microseconds(random() % (span / 100)), journal);
    journals += fs::exists(journal);
    const std::string found = killDatabase(directory);
    EXPECT_TRUE(found == before || found == after) << found.substr(0, 200);
    // Cut short, the command runs again as if for the first time.
    if (found == before) {
      EXPECT_EQ(runHeadless(directory.path(), "", variant.arguments).status, 0);
      EXPECT_EQ(killDatabase(directory), after);
    }
  }
  std::printf("killed %s: %d of %d runs killed while running, %d left a journal\n", variant.name,
              killed, variant.runs, journals);
}

void PrintTo(const KilledCommand& command, std::ostream* out) { *out << command.name; }

std::string killedCommandName(const ::testing::TestParamInfo<KilledCommand>& command) {
  return command.param.name;
}

INSTANTIATE_TEST_SUITE_P(KillTest, KilledCommandTest, ::testing::ValuesIn(kKilledCommands),
                         killedCommandName);

}  // namespace
}  // namespace kartei::testing
