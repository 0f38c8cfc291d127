// kartei --alter: each change kind on a database that holds records (the
// three files compared byte for byte, the old ones kept as backups), the
// refusals that leave everything as it was, a saved format that prints the
// same report after, and a power cut at every fault point of the change.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "app/database.h"
#include "app/run.h"
#include "records/index_scan.h"
#include "tests/app/program_binary.h"
#include "tests/app/report_fixture.h"
#include "tests/platform/files/support/file_faults.h"
#include "transfer/alter_database.h"
#include "transfer/transfer_modes.h"

namespace kartei::testing {
namespace {

// Slot 1 names data record 1 (Müller), slot 2 record 3, slot 3 record 2,
// which is deleted: the alteration keeps that order and those numbers.
const TestLayout kLayout = {{"NAME", 6}, {"CITY", 10}, {"QTY#", 4}};
const std::vector<TestSlot> kSlots = {{{"M\x81ller", "K\x94ln", "12"}, 1},
                                      {{"SMITH", "D\x81sseldorf", "3"}, 3},
                                      {{"BROWN", "PARIS", "5"}, 2, true}};

// A free entry's prefixes are made again from its deleted record: "/"
// throughout, as much as each field holds.
TestSlot freeSlot(const TestLayout& layout, int dataRecord) {
  TestSlot slot{{}, dataRecord, true};
  for (const TestField& field : layout)
    slot.values.push_back(std::string(field.length == 1 ? "/" : "//"));
  return slot;
}

struct AlterRun {
  int status = -1;
  std::string out, err;
};

// On the system's disk, which the built program shares.
class AlterTest : public ReportTest {
 protected:
  AlterTest() : ReportTest(DiskKind::SystemDirectory) {}
  AlterRun alter(const std::string& changes) {
    std::vector<std::string> arguments = {"--alter", kBase};
    std::istringstream words(changes);
    for (std::string word; words >> word;) arguments.push_back(word);
    const ProgramMode modes[] = {kAlterMode};
    const ModeChoice choice =
        chooseMode("kartei", parseCommandLine(arguments, modeOptions(modes)), modes);
    AlterOptions asked;
    EXPECT_EQ(choice.mode, &modes[0]) << choice.error;
    EXPECT_EQ(readAlterOptions(choice.call, asked), "");
    AlterRun result;
    MessageWriter out, err;
    restart();
    EXPECT_EQ(run([&](ProgramState& state) {
                state.baseName = kBase;
                result.status = alterJob(state, asked, out, err);
              }),
              Ending::Returned)
        << lastFailure();
    result.out = out.text();
    result.err = err.text();
    return result;
  }

  // The .HDR, .INX and .DTA.
  std::map<std::string, std::string> databaseFiles() const {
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
    RecordDatabaseTest::writeDatabase(c.layout,
                                      slots);  // the files as the alteration should have left them
    EXPECT_EQ(after, databaseFiles());
    for (const char* backup : {"STOCK.HD1", "STOCK.IN1", "STOCK.DT1"})
      std::filesystem::remove(directory() / backup);
  }
}

// 4,000 records, the index naming them from the last to the first and
// every seventh entry free: the records are rewritten in many pieces, from
// the last when they grow and from the first when they shrink, and each
// one ends up what it would be alone.
TEST_F(AlterTest, ManyRecordsAreRewrittenInPiecesWhetherTheyGrowOrShrink) {
  auto slotsOf = [](const TestLayout& layout) {
    std::vector<TestSlot> slots;
    for (int s = 1; s <= 4000; ++s) {
      const int d = 4001 - s;
      if (s % 7 == 0)
        slots.push_back(freeSlot(layout, d));
      else
        slots.push_back({{"N" + std::to_string(s), std::to_string(s * 37 % 100000), "7"}, d});
    }
    return slots;
  };
  struct Case {
    const char* changes;
    TestLayout layout;
  };
  for (const Case& c : {Case{"--length CITY=40", {{"NAME", 6}, {"CITY", 40}, {"QTY#", 4}}},
                        Case{"--length CITY=5", {{"NAME", 6}, {"CITY", 5}, {"QTY#", 4}}}}) {
    SCOPED_TRACE(c.changes);
    RecordDatabaseTest::writeDatabase(kLayout, slotsOf(kLayout));
    const AlterRun run = alter(c.changes);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto after = databaseFiles();
    RecordDatabaseTest::writeDatabase(c.layout, slotsOf(c.layout));
    EXPECT_TRUE(after == databaseFiles());  // compared whole, and not printed: they are large
    for (const char* backup : {"STOCK.HD1", "STOCK.IN1", "STOCK.DT1"})
      std::filesystem::remove(directory() / backup);
  }
}

// Each refusal names what is wrong and leaves every file as it was.
TEST_F(AlterTest, ARefusalChangesNothing) {
  struct Case {
    const char* changes;
    const char* errors;
  };
  const char* kNothing = "kartei: nothing altered in C:STOCK";
  const Case cases[] = {
      {"--length PRICE=5", "kartei: --length \"PRICE\": the layout has no such field\n"},
      {"--length name=5", "kartei: --length \"name\": the layout has no such field\n"},
      {"--length CITY=5 --length CITY=6",
       "kartei: --length \"CITY\": the field is changed twice\n"},
      {"--length CITY=0 --add PHONE=100",
       "kartei: --length CITY=0: a field is 1 to 99 long\n"
       "kartei: --add PHONE=100: a field is 1 to 99 long\n"},
      {"--rename CITY=,TOWN",
       "kartei: --rename \",TOWN\": not a field name: 1 to 12 characters from the blank to \"z\", "
       "no comma or double quote, no blank at either end\n"},
      {"--rename QTY#=COUNT",
       "kartei: --rename QTY#=COUNT: a field ending in \"#\" is a number field, and a rename "
       "keeps it one or not one\n"},
      {"--rename CITY=NAME", "kartei: \"NAME\" would be the name of two fields\n"},
      {"--add CITY=4", "kartei: \"CITY\" would be the name of two fields\n"},
      {"--length CITY=4 --length NAME=3",
       "kartei: slot 1: NAME \"M\u00fcller\" would be cut to \"M\u00fcl\"\n"
       "kartei: slot 2: NAME \"SMITH\" would be cut to \"SMI\"\n"
       "kartei: slot 2: CITY \"D\u00fcsseldorf\" would be cut to \"D\u00fcss\"\n"},
  };
  RecordDatabaseTest::writeDatabase(kLayout, kSlots);
  const auto before = filesIn(directory());
  for (const Case& c : cases) {
    const AlterRun run = alter(c.changes);
    EXPECT_EQ(run.status, 1) << c.changes;
    EXPECT_EQ(run.out, "") << c.changes;
    const bool cut = std::string_view(c.errors).find("cut to") != std::string_view::npos;
    EXPECT_EQ(run.err, c.errors + std::string(kNothing) +
                           (cut ? " (--force cuts the values listed)\n" : "\n"))
        << c.changes;
    EXPECT_EQ(filesIn(directory()), before) << c.changes;
  }

  std::string many;
  for (int f = 4; f <= 42; ++f) many += " --add F" + std::to_string(f) + "=1";
  EXPECT_EQ(alter(many).err, "kartei: 42 fields, more than the 41 a database can have\n" +
                                 std::string(kNothing) + "\n");
  writeFile("STOCK.DT9", "");
  EXPECT_EQ(alter("--add PHONE=12").err,
            "kartei: C:STOCK.HD9 and the backups before it are taken: remove the old backups "
            "(NAME.HDn, NAME.INn, NAME.DTn) that are no longer needed\n" +
                std::string(kNothing) + "\n");
}

// Backups take the number after the highest taken, by any of the three.
TEST_F(AlterTest, BackupsTakeTheNextNumber) {
  RecordDatabaseTest::writeDatabase(kLayout, kSlots);
  writeFile("STOCK.IN2", "an older backup");
  EXPECT_EQ(alter("--length CITY=12").out,
            "C:STOCK: altered; the old files are kept as STOCK.HD3, STOCK.IN3 and STOCK.DT3\n");
  EXPECT_EQ(alter("--length CITY=14").out,
            "C:STOCK: altered; the old files are kept as STOCK.HD4, STOCK.IN4 and STOCK.DT4\n");
  EXPECT_EQ(fileBytes("STOCK.IN2"), "an older backup");
  EXPECT_EQ(fileBytes("STOCK.HD4"), fileBytes("STOCK.HD3").replace(18, 2, "12"));
}

// A saved format names fields by number: after an alteration that leaves
// its fields as they were, it prints the same report.
TEST_F(AlterTest, ASavedFormatPrintsTheSameReport) {
  RecordDatabaseTest::writeDatabase(kLayout, kSlots);
  writeFormat("SALES", {1, 3});
  const std::string keys = "SALES\rP\rSALES\rA\r\r";
  ASSERT_EQ(list(keys), Ending::Returned) << lastFailure();
  const std::string before = printerBytes();
  ASSERT_NE(before.find("M\x81ller"), std::string::npos) << before;
  std::filesystem::remove(directory() / "LPT1.PRN");
  EXPECT_EQ(alter("--length CITY=20 --rename CITY=TOWN --add PHONE=12").status, 0);
  restart();
  ASSERT_EQ(list(keys), Ending::Returned) << lastFailure();
  EXPECT_EQ(printerBytes(), before);
}

// A power cut at any fault point of the alteration: the next opening finds
// the database wholly as it was or wholly altered, never between.
TEST_F(AlterTest, APowerCutLeavesTheDatabaseBeforeOrAfter) {
  RecordDatabaseTest::writeDatabase(kLayout, kSlots);
  const auto before = databaseFiles();
  alter("--length CITY=12 --add PHONE=9");
  const auto after = databaseFiles();
  int points = 0;
  int altered = 0;
  for (bool struck = true; struck;) {
    for (const char* name : {"STOCK.HD1", "STOCK.IN1", "STOCK.DT1"})
      std::filesystem::remove(directory() / name);
    for (const auto& [name, bytes] : before) writeFile(name, bytes);
    {
      const FaultPlan plan(faults(), ++points, FileFault::PowerCut);
      alter("--length CITY=12 --add PHONE=9");
      struck = faults().struck();
    }
    EXPECT_EQ(faultsAfterOpening(), std::vector<std::string>{}) << "fault point " << points;
    const auto found = databaseFiles();
    EXPECT_TRUE(found == before || found == after) << "fault point " << points;
    altered += found == after;
  }
  EXPECT_GT(altered, 0);
  EXPECT_GT(points - altered, 1);
  std::printf("fault points walked: %d, of which %d left the database altered\n", points, altered);
}

// The built program: a bad command line, then an alteration and a check.
TEST_F(AlterTest, TheBuiltProgram) {
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case cases[] = {
      {"--alter C:STOCK", "--alter needs --length, --rename or --add"},
      {"--alter C:STOCK --length CITY", "--length wants FIELD=N, a field name and a length"},
      {"--alter C:STOCK --add =4", "--add wants FIELD=N, a field name and a length"},
      {"--alter C:STOCK --rename CITY=", "--rename wants OLD=NEW, two field names"},
      {"--check C:STOCK --add PHONE=9", "--add belongs to --alter"},
      {"--alter C:STOCK --length CITY=9 --format csv", "--format belongs to --export"},
  };
  RecordDatabaseTest::writeDatabase(kLayout, kSlots);
  for (const Case& c : cases) {
    const ModeRun run = runMode(directory(), c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, "kartei: " + std::string(c.error) + "\nTry 'kartei --help'.\n")
        << c.arguments;
  }
  ModeRun run = runMode(directory(), "--alter C:STOCK --length CITY=4 --force --add 'TEL NO=9'");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "C:STOCK: altered, 1 value cut; the old files are kept as STOCK.HD1, STOCK.IN1 and "
            "STOCK.DT1\n");
  run = runMode(directory(), "--check C:STOCK");
  EXPECT_EQ(run.status, 0) << run.out;
  run = runMode(directory(), "--export C:STOCK --to -");
  EXPECT_EQ(run.out,
            "NAME,CITY,QTY#,TEL NO\r\nM\u00fcller,K\u00f6ln,12,\r\nSMITH,D\u00fcss,3,\r\n");
}

}  // namespace
}  // namespace kartei::testing
