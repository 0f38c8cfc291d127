// The programs on a disk that fails. Scripts of real work run once for
// every fault point they pass (tests/platform/files/support/file_faults.h), the fault being a
// full disk, a media error, a power cut or a write the disk held back, or a
// power cut after which the disk holds any subset of the changes not yet
// flushed, or a write torn at its sectors. After each, the programs start
// again on what the disk holds, and the database must open, pass the check
// and hold exactly the records confirmed before the fault, with the command
// in flight wholly done or not at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/database.h"
#include "app/database_modes.h"
#include "app/define_database.h"
#include "app/layout_file.h"
#include "records/index_files.h"
#include "records/index_scan.h"
#include "tests/app/stock_keys.h"
#include "tests/ixorder/programs_in_turn.h"
#include "tests/platform/files/support/file_faults.h"
#include "transfer/alter_database.h"
#include "transfer/import_csv.h"

namespace kartei::testing {
namespace {

// Work typed to kartei (and to the programs it hands over to) on the disk
// that `setup` leaves, and that `cutShort` then leaves when the power is cut
// at its fault point `cutAt`. Each step is one command up to the key that
// confirms it; once the program has read a key after a step, the step is
// confirmed.
// A script whose `tool` is set runs it, as the command line's tools do,
// as its one step instead of keys.
using Tool = std::function<void(ProgramState&)>;
struct Script {
  const char* name;  // of the test case
  std::string setup;
  std::vector<std::string> steps;
  std::string rest;  // the keys after the last step
  std::string cutShort = {};
  int cutAt = 0;
  Tool tool = {};
  Tool cutShortTool = {};      // run in place of the keys `cutShort`
  const char* lost = nullptr;  // a file removed after the setup
};

void importTwoRows(ProgramState& state) {
  importCsv(state, "NAME,QTY#\r\nWASHERS,9\r\nPINS,3000\r\n", ImportRequest{});
}

// Defines C:STOCK from 60 rows: its .DTA of 11-byte records is written
// across a sector boundary.
void importDefining(ProgramState& state) {
  state.baseName = "C:STOCK";
  ImportRequest request;
  request.define = true;
  std::string rows = "NAME,QTY#\r\n";
  for (int n = 1; n <= 60; ++n)
    rows += "ITEM" + std::to_string(n) + "," + std::to_string(n) + "\r\n";
  importCsv(state, rows, request);
}

// Adds 6,000 rows, a free slot first: the checked rows fill more than
// one piece of the file that holds them until they are stored, and the
// records go to the files in pieces of their own.
void importManyRows(ProgramState& state) {
  std::string rows = "NAME,QTY#\r\n";
  for (int n = 1; n <= 6000; ++n)
    rows += "ITEM" + std::to_string(n) + "," + std::to_string(n) + "\r\n";
  importCsv(state, rows, ImportRequest{});
}

void repair(ProgramState& state) {
  MessageWriter report;
  repairJob(state, report);
}

// A database of `count` records ITEM1, ITEM2, ...: with data records of 26
// bytes, the 20th lies across the first sector boundary of the .DTA.
std::string manyRecords(int count) {
  std::string keys = kDefineStock + "{F1}";
  for (int n = 1; n <= count; ++n)
    keys += "ITEM" + std::to_string(n) + "\n" + std::to_string(n) + "\nY\n";
  return keys + "\n" + kEndRun;
}

// Seven fields of length 10, their names as long as makes the .HDR 129
// bytes (one past its first block), and `count` records. Cut to length 5,
// each length line loses a digit, the .HDR a block, and the .DTA of 12
// records 512 of its 1024 bytes.
constexpr const char* kWideFields[] = {"ARTICLENAME", "SUPPLIERNAME", "CITYOFORIGIN", "WAREHOUSENO",
                                       "SHELFNUMBER", "COLOURNAMES",  "QTY#"};
std::string wideRecords(int count) {
  std::string keys = "C\nSTOCK\nY\n";
  for (const char* name : kWideFields) keys += std::string(name) + "\n10\n";
  keys += "\n\n{F1}";
  for (int n = 1; n <= count; ++n) {
    for (const char* value : {"ARTICLE", "SUPPLIER", "CITY", "HOUSE", "SHELF", "COLOUR"})
      keys += value + std::to_string(n) + "\n";
    keys += std::to_string(n) + "\nY\n";
  }
  return keys + "\n" + kEndRun;
}

// The fault point of alterWideToFive that writes the .INX: its backups,
// its journal, the .DTA written, cut and flushed are the 22 before it.
constexpr int kAlterWritesTheIndex = 23;

void alterWideToFive(ProgramState& state) {
  AlterOptions shorter;
  for (const char* name : kWideFields) shorter.lengths.push_back({name, 5});
  shorter.force = true;
  alterDatabase(state, shorter);
}

void alterLonger(ProgramState& state) {
  AlterOptions longer;
  longer.lengths.push_back({"NAME", 30});
  longer.additions.push_back({"PLACE", 12});
  alterDatabase(state, longer);
}

const std::vector<Script> kScripts = {
    {"Define", "", {kDefineStock, "{F1}NUTS\n40\nY\n"}, "\n" + kEndRun},
    {"DefineOverTheRecordsOfALostLayout",
     kThreeRecords,
     {kDefineStock, "{F1}WASHERS\n9\nY\n"},
     "\n" + kEndRun,
     {},
     0,
     {},
     {},
     "STOCK.HDR"},
    {"AddAtTheEnd", kThreeRecords, {kAddWashers}, "\n" + kEndRun},
    {"AddIntoAFreeSlot", kWithFreeSlot, {kOpenStock + "{F1}WASHERS\n9\nY\n"}, "\n" + kEndRun},
    {"ModOfTheKeyField", kThreeRecords, {kOpenStock + "{F2}#1\nM\nNAILS\n\nY\n"}, "\n" + kEndRun},
    {"Del", kThreeRecords, {kOpenStock + "{F3}#3\nDELETE\n"}, "\n" + kEndRun},
    {"Nam", kThreeRecords, {kOpenStock + "{F9}NAME\nTITLE\n\n"}, kEndRun},
    {"SaveAReportFormat", kThreeRecords, {kOpenStock + "{F6}NAME\nQTY#\n\nY\nSALES\n"}, ""},
    {"SorThroughIxorder", kWithFreeSlot, {kOpenStock + "{F7}NAME\nD\n"}, kEndRun},
    // The MOD is done once its files are; its journal, removed without a
    // flush, may come back after a cut, but never over the index that the
    // sort renames into place.
    {"ModThenSorThroughIxorder",
     kThreeRecords,
     {kOpenStock + "{F2}#1\nM\nNAILS\n\nY\n", "\n{F7}NAME\nD\n"},
     kEndRun},
    {"DelThenAdd", kThreeRecords, {kOpenStock + "{F3}#3\nDELETE\n", "\n{F1}WASHERS\n9\nY\n"},
     "\n" + kEndRun},
    {"OpeningAfterAnAddCutShortRollsItBack",
     kThreeRecords,
     {},
     kOpenStock + kEndRun,
     kAddWashers,
     kAfterTheDataRecord},
    {"AddAcrossASector", manyRecords(19), {kAddWashers}, "\n" + kEndRun},
    {"ModAcrossASector",
     manyRecords(20),
     {kOpenStock + "{F2}#20\nM\nNAILS\n\nY\n"},
     "\n" + kEndRun},
    {"Import", kWithFreeSlot, {}, "", {}, 0, importTwoRows},
    {"ImportDefining", "", {}, "", {}, 0, importDefining},
    {"ImportManyRows", kWithFreeSlot, {}, "", {}, 0, importManyRows},
    {"RepairAfterAnAddCutShort", kThreeRecords, {}, "", kAddWashers, kAfterTheDataRecord, repair},
    {"AlterLonger", manyRecords(20), {}, "", {}, 0, alterLonger},
    {"AlterShorterWithForce", wideRecords(12), {}, "", {}, 0, alterWideToFive},
    // Cut as it writes the .INX, the .DTA already half as long: the
    // opening gives back the bytes the cut took, whatever stops it.
    {"OpeningAfterAShorterAlterCutShort",
     wideRecords(12),
     {},
     kOpenStock + kEndRun,
     {},
     kAlterWritesTheIndex,
     {},
     alterWideToFive},
};

// How the disk fails: one of the planned faults, or a power cut after which
// the crash model's sample of states is walked.
struct FaultKind {
  const char* name;
  FileFault fault;
  std::optional<CrashSample> crash = std::nullopt;
};
const std::vector<FaultKind> kFaults = {{"DiskFull", FileFault::DiskFull},
                                        {"MediaError", FileFault::MediaError},
                                        {"PowerCut", FileFault::PowerCut},
                                        {"LostWrite", FileFault::LostWrite}};
const std::vector<FaultKind> kCrashes = {
    {"UnflushedSubsets", FileFault::PowerCut, CrashSample::Subsets},
    {"TornWrites", FileFault::PowerCut, CrashSample::TornWrites}};

// What a database holds, one line per item: the text files written whole
// and every slot of the index with its data record.
using Holdings = std::vector<std::string>;

// The holdings one a line, bytes below a blank as {#n}.
std::string joined(const Holdings& holdings) {
  std::string text;
  for (const std::string& line : holdings) {
    text += "\n  ";
    for (char c : line)
      text +=
          static_cast<unsigned char>(c) < ' ' ? "{#" + std::to_string(c) + "}" : std::string(1, c);
  }
  return text;
}

class CrashModelTest : public ProgramsInTurnTest,
                       public ::testing::WithParamInterface<std::tuple<Script, FaultKind>> {
 protected:
  const Script& script() const { return std::get<0>(GetParam()); }
  const FaultKind& kind() const { return std::get<1>(GetParam()); }

  // Types `keys` to a new start of kartei and runs the programs it hands
  // over to in turn, as the exec of SOR does; or runs the script's tool.
  void work(const std::string& keys, const Tool& tool = {}) {
    dropKeys();
    typeKeys(keys);
    restart();
    if (!tool) {
      runProgramsInTurn();
      return;
    }
    run([&tool](ProgramState& state) {
      state.baseName = "C:STOCK";
      tool(state);
    });
  }

  // What a new start finds: a command cut short rolled back (as every
  // opening does first, and the screen before it looks the name up), the
  // database opened (at once after a sort handed back, otherwise by its
  // name), and checked. A file of no bytes is none: a .HDR of no bytes,
  // which the rollback of a definition leaves, defines nothing.
  Holdings reopened() {
    dropKeys();
    rollBack();
    const bool opened = holdsBytes("STOCK.HDR") && openedAgain();
    Holdings holdings;
    for (const char* name : {"STOCK.HDR", "SALES.RPT", "STOCK.BAK"})
      holdings.push_back(name + (holdsBytes(name) ? ": " + fileBytes(name) : " absent"));
    if (!opened) return holdings;
    for (const std::string& fault : databaseFaults(state())) holdings.push_back("FAULT " + fault);
    const IndexScan scan = readIndexScan(state());
    for (std::size_t slot = 1; slot <= scan.entries.size(); ++slot) {
      const std::string_view entry = scan.entries[slot - 1];
      holdings.push_back(
          "slot " + std::to_string(slot) + ": " +
          (isFreeEntry(entry) ? "free" : state().dataFile->read(entryDataRecord(entry))));
    }
    return holdings;
  }

  bool holdsBytes(const std::string& name) const {
    return fileExists(name) && !fileBytes(name).empty();
  }

  // Rolls back what the journal shows was cut short, under the lock.
  void rollBack() {
    restart();
    const Ending rolledBack = run([](ProgramState& state) {
      state.baseName = "C:STOCK";
      state.lockDatabase();
      rollBackCutShortChange(state);
    });
    EXPECT_EQ(rolledBack, Ending::Returned) << lastFailure();
  }

  // Starts the programs again and opens the database; false when it fails.
  bool openedAgain() {
    restart();
    EXPECT_EQ(runProgram(), Ending::KeysRanOut) << lastFailure();
    if (state().indexFile) return true;
    restart();
    const Ending opened = run([](ProgramState& state) {
      state.baseName = "C:STOCK";
      openDatabase(state);
    });
    EXPECT_EQ(opened, Ending::Returned) << lastFailure();
    return opened == Ending::Returned;
  }
};

TEST_P(CrashModelTest, NoFaultOfTheDiskDamagesTheDatabaseOrLosesAConfirmedRecord) {
  work(script().setup);
  if (script().lost) removeFile(script().lost);
  if (script().cutAt > 0) {
    const FaultPlan plan(faults(), script().cutAt, FileFault::PowerCut);
    work(script().cutShort, script().cutShortTool);
  }
  const MemoryFileSystem::Image start = memory().image();

  // after[k]: what the first k steps leave, run without a fault.
  const std::size_t stepCount = script().tool ? 1 : script().steps.size();
  std::vector<Holdings> after;
  std::vector<std::size_t> stepEnds;
  std::string keys;
  for (std::size_t k = 0;; ++k) {
    memory().load(start);
    work(keys, k > 0 ? script().tool : Tool{});
    after.push_back(reopened());
    if (k > 0) {
      EXPECT_NE(after[k], after[k - 1]) << "step " << k << " changes nothing";
    }
    if (k == stepCount) break;
    if (!script().tool) keys += script().steps[k];
    stepEnds.push_back(keys.size());
  }
  keys += script().rest;

  int points = 0;
  int faulted = 0;  // the points that met the fault (for a lost write, the writes)
  int states = 0;
  for (bool struck = true; struck;) {
    memory().load(start);
    std::size_t taken = 0;
    std::string point;
    std::vector<MemoryFileSystem::Image> crashStates;
    {
      const FaultPlan plan(faults(), points + 1, kind().fault);
      const std::size_t before = keysTaken();
      work(keys, script().tool);
      taken = keysTaken() - before;
      struck = faults().struck();
      point = faults().struckPoint();
      if (kind().crash && struck)
        crashStates = faults().crashStates(start, *kind().crash, static_cast<unsigned>(points));
      else
        crashStates.push_back(memory().image());
    }
    if (struck) ++points;
    if (!point.empty()) ++faulted;
    std::size_t confirmed = 0;
    while (confirmed < stepEnds.size() && stepEnds[confirmed] < taken && !script().tool)
      ++confirmed;
    for (const MemoryFileSystem::Image& crashed : crashStates) {
      ++states;
      memory().load(crashed);
      const Holdings found = reopened();
      const bool kept = found == after[confirmed] ||
                        (confirmed < stepEnds.size() && found == after[confirmed + 1]);
      EXPECT_TRUE(kept) << kind().name << " at fault point " << points << " (" << point
                        << ") after " << confirmed << " confirmed steps; found:" << joined(found)
                        << "\nexpected:" << joined(after[confirmed]);
    }
  }
  std::printf("%s, %s: %d fault points, %d of them faulted, %d states walked\n", script().name,
              kind().name, points, faulted, states);
}

void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }
void PrintTo(const FaultKind& kind, std::ostream* out) { *out << kind.name; }

std::string caseName(const ::testing::TestParamInfo<std::tuple<Script, FaultKind>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(PlannedFaults, CrashModelTest,
                         ::testing::Combine(::testing::ValuesIn(kScripts),
                                            ::testing::ValuesIn(kFaults)),
                         caseName);
// The states a power cut may leave beside the one the programs saw.
INSTANTIATE_TEST_SUITE_P(CrashModel, CrashModelTest,
                         ::testing::Combine(::testing::ValuesIn(kScripts),
                                            ::testing::ValuesIn(kCrashes)),
                         caseName);

// A definition from a file cut short after its .HDR was written, before
// its commit: the screen rolls it back before it looks the name up, and
// finds a new name, not a layout of no records.
class CutShortDefinitionTest : public DialogueTest {};

TEST_F(CutShortDefinitionTest, TheScreenRollsItBackBeforeLookingTheNameUp) {
  const MemoryFileSystem::Image start = memory().image();
  auto cutShort = [this]() {
    const Journal journal(state().platform.disk, "C:STOCK", journalRules());
    return journal.inspect().state == JournalState::Complete && !fileBytes("STOCK.HDR").empty();
  };
  for (int point = 1; !cutShort(); ++point) {
    memory().load(start);
    const FaultPlan plan(faults(), point, FileFault::PowerCut);
    run(importDefining);
    ASSERT_TRUE(faults().struck()) << "no fault point leaves the .HDR written and uncommitted";
  }
  restart();
  typeKeys(kOpenStock);
  EXPECT_EQ(runProgram(), Ending::KeysRanOut) << lastFailure();
  EXPECT_TRUE(screenShows("STOCK IS A NEW FILE"));
  EXPECT_EQ(fileBytes("STOCK.HDR"), "");
}

}  // namespace
}  // namespace kartei::testing
