// kartei --alter: each change kind on a database that holds records (the
// three files compared byte for byte, the old ones kept as backups), the
// refusals that leave everything as it was, a saved format that prints the
// same report after, and a power cut at every fault point of the change.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/database.h"
#include "platform/file_faults.h"
#include "records/index_scan.h"
#include "tests/program_binary.h"
#include "tests/report_fixture.h"
#include "transfer/alter_database.h"

namespace kartei::testing {
namespace {

// Slot 1 names data record 1 (Müller), slot 2 record 3, slot 3 record 2,
// which is deleted: the alteration keeps that order and those numbers.
const TestLayout kLayout = {{"NAME", 6}, {"CITY", 10}, {"QTY#", 4}};
// The bytes \x81 and \x94 are the letters that messages and the export write as ü and ö. Each is
// one character of a field, so "Müller" fills the 6 of NAME and "Düsseldorf" the 10 of CITY: any
// shorter length for those fields cuts a value.
const std::vector<TestSlot> kSlots = {{{"M\x81ller", "K\x94ln", "12"}, 1},
                                      {{"SMITH", "D\x81sseldorf", "3"}, 3},
                                      {{"BROWN", "PARIS", "5"}, 2, true}};

// A free entry's prefixes are made again from its deleted record: "/"
// throughout, as much as each field holds.
TestSlot freeSlot(const TestLayout& layout, int dataRecord) {
  // BROWN's values from kSlots cannot be used for the expected entry, because the alteration makes
  // the prefixes from the record's slashes. A prefix has two characters at most, and one in a
  // field of length 1.
  TestSlot slot{{}, dataRecord, true};
  for (const TestField& field : layout)
    slot.values.push_back(std::string(field.length == 1 ? "/" : "//"));
  return slot;
}

// The status starts at -1, so a run that ends before alterTool returns cannot pass for success (0)
// or a refusal (1).
struct AlterRun {
  int status = -1;
  std::string out, err;
};

class AlterTest : public ReportTest {
 protected:
  AlterRun alter(const std::string& changes) {
    std::vector<std::string> arguments = {"--alter", kBase};
    std::istringstream words(changes);
    for (std::string word; words >> word;) arguments.push_back(word);
    const CommandLine commandLine = parseCommandLine(arguments);
    EXPECT_EQ(commandLine.action, CommandLineAction::Alter) << commandLine.error;
    AlterRun result;
    std::ostringstream out, err;
    restart();
    EXPECT_EQ(run([&](ProgramState& state) {
                state.baseName = kBase;
                result.status = alterTool(state, commandLine.alter, out, err);
              }),
              Ending::Returned)
        << lastFailure();
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // The .HDR, .INX and .DTA.
  std::map<std::string, std::string> databaseFiles() const {
    // Keyed by name, so that two states of the database compare with one == and the power cut test
    // can write each file back.
    std::map<std::string, std::string> files;
    for (const char* name : {"STOCK.HDR", "STOCK.INX", "STOCK.DTA"}) files[name] = fileBytes(name);
    return files;
  }

  // The faults that an opening and the check find (none for a sound database).
  std::vector<std::string> faultsAfterOpening() {
    restart();
    std::vector<std::string> faults;
    const Ending opened = run([&](ProgramState& state) {
      state.baseName = kBase;
      kartei::openDatabase(state);
      faults = databaseFaults(state);
    });
    // When the opening fails, databaseFaults has not run and the list is still empty, which would
    // look like a sound database. The failure itself is therefore added as a fault.
    if (opened != Ending::Returned) faults.push_back(lastFailure());
    return faults;
  }
};

TEST_F(AlterTest, EachChangeKeepsEveryRecordItsNumberAndTheIndexOrder) {
  struct Case {
    const char* what;
    const char* changes;
    TestLayout layout;
    std::vector<TestSlot> slots;  // the live ones; slot 3 stays free
    const char* out;
  };
  const char* kKept = "; the old files are kept as STOCK.HD1, STOCK.IN1 and STOCK.DT1\n";
  const Case cases[] = {
      {"a longer field",
       "--length CITY=14",
       {{"NAME", 6}, {"CITY", 14}, {"QTY#", 4}},
       {kSlots[0], kSlots[1]},
       "C:STOCK: altered"},
      {"a shorter field that cuts only blanks",
       "--length CITY=10 --length QTY#=2",
       {{"NAME", 6}, {"CITY", 10}, {"QTY#", 2}},
       {kSlots[0], kSlots[1]},
       "C:STOCK: altered"},
      {"a key of one character, forced: new prefixes",
       "--length NAME=1 --force",
       {{"NAME", 1}, {"CITY", 10}, {"QTY#", 4}},
       {{{"M", "K\x94ln", "12"}, 1}, {{"S", "D\x81sseldorf", "3"}, 3}},
       "C:STOCK: altered, 2 values cut"},
      {"renamed fields, a name ending in # staying a number field",
       "--rename NAME=SURNAME --rename QTY#=COUNT#",
       {{"SURNAME", 6}, {"CITY", 10}, {"COUNT#", 4}},
       {kSlots[0], kSlots[1]},
       "C:STOCK: altered"},
      {"two names swapped",
       "--rename NAME=CITY --rename CITY=NAME",
       {{"CITY", 6}, {"NAME", 10}, {"QTY#", 4}},
       {kSlots[0], kSlots[1]},
       "C:STOCK: altered"},
      {"fields added at the end, blank in every record",
       "--add PHONE=12 --add BAL#=8",
       {{"NAME", 6}, {"CITY", 10}, {"QTY#", 4}, {"PHONE", 12}, {"BAL#", 8}},
       {{{"M\x81ller", "K\x94ln", "12", "", ""}, 1}, {{"SMITH", "D\x81sseldorf", "3", "", ""}, 3}},
       "C:STOCK: altered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordDatabaseTest::writeDatabase(kLayout, kSlots);
    const auto before = databaseFiles();
    const AlterRun run = alter(c.changes);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out + std::string(kKept));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(faultsAfterOpening(), std::vector<std::string>{});
    EXPECT_EQ(fileBytes("STOCK.HD1"), before.at("STOCK.HDR"));
    EXPECT_EQ(fileBytes("STOCK.IN1"), before.at("STOCK.INX"));
    EXPECT_EQ(fileBytes("STOCK.DT1"), before.at("STOCK.DTA"));
    const auto after = databaseFiles();
    std::vector<TestSlot> slots = c.slots;
    slots.push_back(freeSlot(c.layout, 2));
    RecordDatabaseTest::writeDatabase(c.layout, slots);  // the files as the alteration should have left them
    EXPECT_EQ(after, databaseFiles());
    for (const char* backup : {"STOCK.HD1", "STOCK.IN1", "STOCK.DT1"})
      std::filesystem::remove(directory() / backup);
  }
}

}  // namespace
}  // namespace kartei::testing
