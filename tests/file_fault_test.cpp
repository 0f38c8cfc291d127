// The programs on a disk that fails. Scripts of real work run once for
// every fault point they pass (platform/file_faults.h), the fault being a
// full disk, a media error, a power cut or a write the disk held back; after
// each, the programs start again on what the disk holds, and the database
// must open, pass the check and hold every record that was confirmed before
// the fault, intact.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/database.h"
#include "platform/file_faults.h"
#include "records/index_files.h"
#include "records/index_scan.h"
#include "tests/fixture.h"
#include "tests/stock_keys.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

// Work typed to kartei (and to the programs it hands over to) on the disk
// that `setup` leaves, and that `cutShort` then leaves when the power is cut
// at its fault point `cutAt`. Each step is one command up to the key that
// confirms it; once the program has read a key after a step, the step is
// confirmed.
struct Script {
  const char* what;
  std::string setup;
  std::vector<std::string> steps;
  std::string rest;  // the keys after the last step
  std::string cutShort = {};
  int cutAt = 0;
};

const std::vector<Script> kScripts = {
    {"define a database", "", {kDefineStock, "{F1}NUTS\n40\nY\n"}, "\n" + kEndRun},
    {"ADD at the end", kThreeRecords, {kAddWashers}, "\n" + kEndRun},
    {"ADD into a free slot", kWithFreeSlot, {kOpenStock + "{F1}WASHERS\n9\nY\n"}, "\n" + kEndRun},
    {"MOD of the key field",
     kThreeRecords,
     {kOpenStock + "{F2}#1\nM\nNAILS\n\nY\n"},
     "\n" + kEndRun},
    {"DEL", kThreeRecords, {kOpenStock + "{F3}#3\nDELETE\n"}, "\n" + kEndRun},
    {"NAM", kThreeRecords, {kOpenStock + "{F9}NAME\nTITLE\n\n"}, kEndRun},
    {"save a report format", kThreeRecords, {kOpenStock + "{F6}NAME\nQTY#\n\nY\nSALES\n"}, ""},
    {"SOR through ixorder", kWithFreeSlot, {kOpenStock + "{F7}NAME\nD\n"}, kEndRun},
    {"an opening that rolls back an ADD cut short",
     kThreeRecords,
     {},
     kOpenStock + kEndRun,
     kAddWashers,
     kAfterTheDataRecord},
};

struct FaultKind {
  FileFault fault;
  const char* name;
};
const std::vector<FaultKind> kFaults = {{FileFault::DiskFull, "disk full"},
                                        {FileFault::MediaError, "media error"},
                                        {FileFault::PowerCut, "power cut"},
                                        {FileFault::LostWrite, "lost write"}};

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

class FileFaultTest : public DialogueTest {
 protected:
  using Files = std::map<std::string, std::string>;

  Files snapshot() const {
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory())) {
      const std::string name = entry.path().filename().string();
      files[name] = fileBytes(name);
    }
    return files;
  }
  void restore(const Files& files) const {
    for (const fs::directory_entry& entry : fs::directory_iterator(directory()))
      fs::remove(entry.path());
    for (const auto& [name, bytes] : files) writeFile(name, bytes);
  }

  // Types `keys` to a new start of kartei and runs the programs it hands
  // over to in turn, as the exec of SOR does.
  void work(const std::string& keys) {
    dropKeys();
    typeKeys(keys);
    restart();
    runProgramsInTurn();
  }

  // What a new start finds: the database opened (at once after a sort
  // handed back, otherwise by its name), a command cut short rolled back,
  // and checked.
  Holdings reopened() {
    dropKeys();
    Holdings holdings;
    for (const char* name : {"STOCK.HDR", "SALES.RPT"})
      holdings.push_back(name + (fileExists(name) ? ": " + fileBytes(name) : " absent"));
    if (!fileExists("STOCK.HDR")) return holdings;
    restart();
    EXPECT_EQ(runProgram(), Ending::KeysRanOut) << lastFailure();
    if (!state().indexFile) {
      restart();
      const Ending opened = run([](ProgramState& state) {
        state.baseName = "C:STOCK";
        openDatabase(state);
      });
      EXPECT_EQ(opened, Ending::Returned) << lastFailure();
      if (opened != Ending::Returned) return holdings;
    }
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
};

TEST_F(FileFaultTest, NoFaultOfTheDiskDamagesTheDatabaseOrLosesAConfirmedRecord) {
  std::string summary;
  int total = 0;
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.what);
    restore({});
    work(script.setup);
    if (script.cutAt > 0) {
      FileFaultPlan plan(script.cutAt, FileFault::PowerCut);
      work(script.cutShort);
    }
    const Files start = snapshot();

    // after[k]: what the first k steps leave, run without a fault.
    std::vector<Holdings> after;
    std::vector<std::size_t> stepEnds;
    std::string keys;
    for (std::size_t k = 0;; ++k) {
      restore(start);
      work(keys);
      after.push_back(reopened());
      if (k > 0) {
        EXPECT_NE(after[k], after[k - 1]) << "step " << k << " changes nothing";
      }
      if (k == script.steps.size()) break;
      keys += script.steps[k];
      stepEnds.push_back(keys.size());
    }
    keys += script.rest;

    summary += std::string("  ") + script.what + ":";
    for (const FaultKind& kind : kFaults) {
      int points = 0;
      int faulted = 0;  // the points that met the fault (for a lost write, the writes)
      for (bool struck = true; struck;) {
        restore(start);
        std::size_t taken = 0;
        std::string point;
        {
          FileFaultPlan plan(points + 1, kind.fault);
          const std::size_t before = keysTaken();
          work(keys);
          taken = keysTaken() - before;
          struck = plan.struck();
          point = plan.struckPoint();
        }
        if (struck) ++points;
        if (!point.empty()) ++faulted;
        std::size_t confirmed = 0;
        while (confirmed < stepEnds.size() && stepEnds[confirmed] < taken) ++confirmed;
        const Holdings found = reopened();
        const bool kept = found == after[confirmed] ||
                          (confirmed < stepEnds.size() && found == after[confirmed + 1]);
        EXPECT_TRUE(kept) << kind.name << " at fault point " << points << " (" << point
                          << ") after " << confirmed << " confirmed steps; found:" << joined(found)
                          << "\nexpected:" << joined(after[confirmed]);
      }
      summary += " " + std::to_string(faulted) + " " + kind.name + ";";
      total += points;
    }
    summary += "\n";
  }
  std::printf("faults met at the fault points walked (%d runs):\n%s", total, summary.c_str());
}

}  // namespace
}  // namespace kartei::testing
