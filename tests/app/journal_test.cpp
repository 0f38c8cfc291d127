// The rollback journal: its bytes as kartei(5) gives them, and what an
// opening does with a journal that a power cut left at each step of a
// change.
#include "platform/files/journal.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "app/database_modes.h"
#include "app/layout_file.h"
#include "platform/ground/failure.h"
#include "tests/app/program_dialogue.h"
#include "tests/app/stock_keys.h"
#include "tests/platform/files/support/file_faults.h"
#include "tests/platform/files/support/memory_file_system.h"

namespace kartei::testing {
namespace {

// Three data records of 26 bytes and three entries of 8, each file one block.
const std::string kData =
    std::string(26, 'a') + std::string(26, 'b') + std::string(26, 'c') + std::string(50, '\0');
const std::string kIndex = "AA000001BB000002CC000003" + std::string(104, '\0');

// The database on a disk in memory (NAME 20, QTY# 5), through a faulty file
// system.
class JournalTest : public ::testing::Test {
 protected:
  JournalTest() {
    memory_.createDirectories(kDirectory);
    writeFile("STOCK.HDR",
              kStockLayout + "\x1a" + std::string(128 - kStockLayout.size() - 1, '\0'));
    writeFile("STOCK.DTA", kData);
    writeFile("STOCK.INX", kIndex);
  }

  // MOD of slot 2 as one change: data record 2 (offset 26) and entry 2
  // (offset 8) rewritten; with `cutAt`, the power goes at that fault point.
  void modifySlotTwo(int cutAt = 0, CommitPoint point = CommitPoint::Files) {
    std::optional<FaultPlan> cut;
    if (cutAt > 0) cut.emplace(faulty_, cutAt, FileFault::PowerCut);
    RandomAccessFile data(disk_, kDirectory / "STOCK.DTA", "C:STOCK.DTA");
    RandomAccessFile index(disk_, kDirectory / "STOCK.INX", "C:STOCK.INX");
    Journal journal(disk_, "C:STOCK", journalRules());
    FileChange change(journal, {{'D', &data}, {'I', &index}});
    change.write('D', 26, std::string(26, 'B'));
    change.write('I', 8, "XY");
    change.write('I', 10, "000002");
    change.commit(point);
    journal.close();
  }
  JournalState recover() { return Journal(disk_, "C:STOCK", journalRules()).recover(); }
  std::string bytes(const std::string& name) const {
    return memory_.bytesOf(kDirectory / name).value_or("");
  }
  bool exists(const std::string& name) const {
    return memory_.bytesOf(kDirectory / name).has_value();
  }
  void writeFile(const std::string& name, const std::string& bytes) {
    memory_.unlink(kDirectory / name);
    std::unique_ptr<OpenFile> file;
    std::size_t written = 0;
    ASSERT_EQ(memory_.open(kDirectory / name, Access::WriteOnly, Creation::CreateNew, file), 0);
    ASSERT_EQ(file->writeAt(0, bytes, written), 0);
  }

  inline static const std::filesystem::path kDirectory = "/data";
  MemoryFileSystem memory_;
  FaultyFileSystem faulty_{memory_};
  Disk disk_ = diskIn(faulty_, kDirectory);
};

std::string littleEndian(std::uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> (8 * i) & 0xFF);
  return text;
}

// `body` sealed with its CRC-32.
std::string sealed(std::string body) {
  const auto crc =
      ::crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return body + littleEndian(crc, 4);
}

// The journal of modifySlotTwo, of the version `mark`: from its commit
// point on, `rest`.
std::string slotTwoJournal(const std::string& mark, const std::string& rest) {
  std::string body = mark + "\x05STOCK" + littleEndian(26, 2) + littleEndian(8, 2) + rest;
  body += "\x02";
  body += "D" + littleEndian(128, 8) + littleEndian(128, 8);
  body += "I" + littleEndian(128, 8) + littleEndian(128, 8);
  body += littleEndian(2, 4);
  body += "D" + littleEndian(26, 8) + littleEndian(26, 4) + std::string(26, 'b');
  body += "I" + littleEndian(8, 8) + littleEndian(8, 4) + "BB000002";
  return body;
}

TEST_F(JournalTest, AJournalHoldsTheOldBytesAndLengthsWithItsChecksum) {
  struct Case {
    CommitPoint point;
    std::string tail;  // the commit point's byte and the runs
  };
  const std::string runs = littleEndian(2, 4) + "D" + littleEndian(26, 8) + littleEndian(26, 4) +
                           std::string(26, 'B') + "I" + littleEndian(8, 8) + littleEndian(8, 4) +
                           "XY000002";
  for (const Case& c : {Case{CommitPoint::Files, "\x01" + runs},
                        Case{CommitPoint::Emptying, std::string(1, '\0') + littleEndian(0, 4)}}) {
    memory_.unlink(kDirectory / ".STOCK.journal");
    writeFile("STOCK.DTA", kData);
    writeFile("STOCK.INX", kIndex);
    modifySlotTwo(5, c.point);  // the power goes at the first write of the .DTA
    const std::string tail = c.tail;
    std::string expected = slotTwoJournal("KARTEIJ3", tail.substr(0, 1)) + tail.substr(1);
    EXPECT_EQ(bytes(".STOCK.journal"), sealed(expected));
  }
}

// A change too large to hold: what it names goes to the journal before it
// writes, then its bytes go straight to the files, which the next opening
// rolls back until the change is committed. A write it did not name is
// refused.
TEST_F(JournalTest, AStreamedChangeIsRolledBackUntilItIsCommitted) {
  const std::string changedData = kData.substr(0, 26) + std::string(26, 'B') + kData.substr(52) +
                                  std::string(26, 'N') + std::string(102, '\0');
  const std::string changedIndex = "AA000001XY000002CC000003" + std::string(104, '\0');
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "cut short");
    writeFile("STOCK.DTA", kData);
    writeFile("STOCK.INX", kIndex);
    {
      RandomAccessFile data(disk_, kDirectory / "STOCK.DTA", "C:STOCK.DTA");
      RandomAccessFile index(disk_, kDirectory / "STOCK.INX", "C:STOCK.INX");
      Journal journal(disk_, "C:STOCK", journalRules());
      StreamedChange change(journal, {{'D', &data}, {'I', &index}});
      change.willWrite('D', 26, 26);
      change.willWrite('D', 128, 26);  // past the old end: nothing to save
      change.setLength('D', 256);
      change.willWrite('I', 8, 8);
      change.begin();
      std::string journalBody = "KARTEIJ3\x05STOCK" + littleEndian(26, 2) + littleEndian(8, 2) +
                                std::string(1, '\0') + "\x02";
      journalBody += "D" + littleEndian(128, 8) + littleEndian(256, 8);
      journalBody += "I" + littleEndian(128, 8) + littleEndian(128, 8);
      journalBody += littleEndian(2, 4);
      journalBody += "D" + littleEndian(26, 8) + littleEndian(26, 4) + std::string(26, 'b');
      journalBody += "I" + littleEndian(8, 8) + littleEndian(8, 4) + "BB000002";
      journalBody += littleEndian(0, 4);
      EXPECT_EQ(bytes(".STOCK.journal"), sealed(journalBody));
      change.write('D', 26, std::string(26, 'B'));
      change.write('D', 128, std::string(26, 'N'));
      change.write('I', 8, "XY000002");
      EXPECT_THROW(change.write('D', 60, "x"), Failure);
      EXPECT_THROW(change.write('I', 12, "0000020"), Failure) << "past the place named";
      if (committed) change.commit();
    }
    EXPECT_EQ(recover(), committed ? JournalState::None : JournalState::Complete);
    EXPECT_EQ(bytes("STOCK.DTA"), committed ? changedData : kData);
    EXPECT_EQ(bytes("STOCK.INX"), committed ? changedIndex : kIndex);
    EXPECT_FALSE(exists(".STOCK.journal"));
  }
}

TEST_F(JournalTest, AJournalOfTheLastReleaseIsRolledBack) {
  writeFile("STOCK.DTA", kData.substr(0, 26) + std::string(26, 'B') + kData.substr(52));
  writeFile(".STOCK.journal", sealed(slotTwoJournal("KARTEIJ2", "")));
  EXPECT_EQ(recover(), JournalState::Complete);
  EXPECT_EQ(bytes("STOCK.DTA"), kData);
  EXPECT_EQ(bytes("STOCK.INX"), kIndex);
  EXPECT_FALSE(exists(".STOCK.journal"));
}

// The journal of a change that its files commit, which a power cut brings
// back after the change was done, over files that hold `data` and `index`.
struct ReturnedJournal {
  const char* what;
  std::string data;
  std::string index;
  JournalState found;
  std::string fault;  // for Refused
};

TEST_F(JournalTest, AJournalThatComesBackIsRemovedRolledBackOrRefusedByWhatTheFilesHold) {
  const std::string changedData = kData.substr(0, 26) + std::string(26, 'B') + kData.substr(52);
  const std::string changedIndex = "AA000001XY000002CC000003" + std::string(104, '\0');
  const std::string sortedIndex = "CC000003AA000001XY000002" + std::string(104, '\0');
  const std::vector<ReturnedJournal> cases = {
      {"the change wholly done", changedData, changedIndex, JournalState::Done, {}},
      {"the .INX not yet written", changedData, kIndex, JournalState::Complete, {}},
      {"the .DTA not yet written", kData, changedIndex, JournalState::Complete, {}},
      {"the .INX replaced by a sort since", changedData, sortedIndex, JournalState::Refused,
       "the bytes of C:STOCK.INX at 8 are neither those the change found there nor those it "
       "wrote: the file was changed since"},
  };
  modifySlotTwo(9);  // the power goes as the journal is removed
  const std::string journal = bytes(".STOCK.journal");
  for (const ReturnedJournal& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(".STOCK.journal", journal);
    writeFile("STOCK.DTA", c.data);
    writeFile("STOCK.INX", c.index);
    const JournalFinding found = Journal(disk_, "C:STOCK", journalRules()).inspect();
    EXPECT_EQ(found.state, c.found);
    EXPECT_EQ(found.fault, c.fault);
    if (c.found == JournalState::Refused) {
      EXPECT_THROW(recover(), Failure);
      EXPECT_EQ(bytes("STOCK.INX"), c.index) << "nothing is rolled back over a file changed since";
      continue;
    }
    EXPECT_EQ(recover(), c.found);
    EXPECT_FALSE(exists(".STOCK.journal"));
    EXPECT_EQ(bytes("STOCK.DTA"), c.found == JournalState::Done ? changedData : kData);
    EXPECT_EQ(bytes("STOCK.INX"), c.found == JournalState::Done ? changedIndex : kIndex);
  }
}

// A MOD of slot 2 done and its journal closed, and then what a power cut
// may leave: the journal, removed without a flush, may come back whole
// unless it was settled first.
TEST_F(JournalTest, ASettledJournalNeverComesBackAfterAPowerCut) {
  for (const bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "settled" : "closed");
    memory_.unlink(kDirectory / ".STOCK.journal");
    writeFile("STOCK.DTA", kData);
    writeFile("STOCK.INX", kIndex);
    const MemoryFileSystem::Image start = memory_.image();
    const FaultPlan plan(faulty_, 1000, FileFault::PowerCut);  // a point never reached
    {
      RandomAccessFile data(disk_, kDirectory / "STOCK.DTA", "C:STOCK.DTA");
      RandomAccessFile index(disk_, kDirectory / "STOCK.INX", "C:STOCK.INX");
      Journal journal(disk_, "C:STOCK", journalRules());
      FileChange change(journal, {{'D', &data}, {'I', &index}});
      change.write('D', 26, std::string(26, 'B'));
      change.commit();
      if (settled) journal.settle();
      journal.close();
    }
    int returned = 0;
    for (const MemoryFileSystem::Image& state :
         faulty_.crashStates(start, CrashSample::Subsets, 1)) {
      const auto journal = state.files.find(kDirectory / ".STOCK.journal");
      if (journal != state.files.end() && !journal->second.empty()) ++returned;
    }
    EXPECT_EQ(returned > 0, !settled);
  }
}

TEST_F(JournalTest, AChangeCutShortAtAnyStepIsWhollyDoneOrNotAtAll) {
  const std::string changedData = kData.substr(0, 26) + std::string(26, 'B') + kData.substr(52);
  const std::string changedIndex = "AA000001XY000002CC000003" + std::string(104, '\0');
  struct Step {
    int cutAt;
    JournalState found;
    bool done;
  };
  // 1 create and 2 name the journal, 3 and 4 write it, 5 to 8 the files
  // (the flush of the .INX at 8 the commit point), 9 removes the journal.
  const std::vector<Step> steps = {
      {1, JournalState::None, false},     {3, JournalState::None, false},
      {4, JournalState::Complete, false}, {6, JournalState::Complete, false},
      {7, JournalState::Complete, false}, {8, JournalState::Done, true},
      {9, JournalState::Done, true},      {0, JournalState::None, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.cutAt);
    writeFile("STOCK.DTA", kData);
    writeFile("STOCK.INX", kIndex);
    modifySlotTwo(step.cutAt);
    EXPECT_EQ(Journal(disk_, "C:STOCK", journalRules()).inspect().state, step.found);
    EXPECT_EQ(recover(), step.found);
    EXPECT_FALSE(exists(".STOCK.journal"));
    EXPECT_EQ(bytes("STOCK.DTA"), step.done ? changedData : kData);
    EXPECT_EQ(bytes("STOCK.INX"), step.done ? changedIndex : kIndex);
  }
}

// A change that writes bytes a file already holds leaves that file alone:
// no write and no flush of it, and no journal when it leaves every file so.
TEST_F(JournalTest, BytesThatAFileHoldsAreNotWrittenAgain) {
  struct Case {
    const char* what;
    std::string record;  // written as data record 2
    int points;          // the fault points of the commit
  };
  const std::vector<Case> cases = {
      {"a new record, its entry as it was", std::string(26, 'B'), 6},
      {"the record and entry as they were", std::string(26, 'b'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory_.unlink(kDirectory / ".STOCK.journal");
    writeFile("STOCK.DTA", kData);
    const FaultPlan plan(faulty_, c.points + 1, FileFault::PowerCut);
    {
      RandomAccessFile data(disk_, kDirectory / "STOCK.DTA", "C:STOCK.DTA");
      RandomAccessFile index(disk_, kDirectory / "STOCK.INX", "C:STOCK.INX");
      Journal journal(disk_, "C:STOCK", journalRules());
      FileChange change(journal, {{'D', &data}, {'I', &index}});
      change.write('D', 26, c.record);
      change.write('I', 8, "BB000002");
      change.commit();
    }
    EXPECT_FALSE(faulty_.struck()) << "a point past the commit's own";
    EXPECT_EQ(bytes("STOCK.DTA"), kData.substr(0, 26) + c.record + kData.substr(52));
    EXPECT_EQ(bytes("STOCK.INX"), kIndex);
    EXPECT_EQ(exists(".STOCK.journal"), c.points > 0);
  }
}

TEST_F(JournalTest, AJournalThatFailsItsChecksumIsRemovedAndChangesNothing) {
  modifySlotTwo(5);
  std::string journal = bytes(".STOCK.journal");
  journal[40] ^= 1;
  writeFile(".STOCK.journal", journal);
  writeFile("STOCK.DTA", std::string(128, 'z'));
  EXPECT_EQ(recover(), JournalState::Partial);
  EXPECT_EQ(bytes("STOCK.DTA"), std::string(128, 'z'));
  EXPECT_FALSE(exists(".STOCK.journal"));
}

TEST_F(JournalTest, ARollBackCutsAFileBackToItsOldLength) {
  RandomAccessFile data(disk_, kDirectory / "STOCK.DTA", "C:STOCK.DTA");
  RandomAccessFile index(disk_, kDirectory / "STOCK.INX", "C:STOCK.INX");
  {
    const FaultPlan cut(faulty_, 6, FileFault::PowerCut);  // the .DTA written, not flushed
    Journal journal(disk_, "C:STOCK", journalRules());
    FileChange change(journal, {{'D', &data}, {'I', &index}});
    change.write('D', 300, "new record");
    change.setLength('D', 384);
    change.commit();
  }
  EXPECT_EQ(bytes("STOCK.DTA").size(), 310u);
  EXPECT_EQ(recover(), JournalState::Complete);
  EXPECT_EQ(bytes("STOCK.DTA"), kData);
}

TEST_F(JournalTest, AJournalOneOfWhoseFilesDoesNotFitIsAppliedToNone) {
  modifySlotTwo(6);  // the .DTA written, not flushed
  const std::string data = bytes("STOCK.DTA");
  const std::string journal = bytes(".STOCK.journal");
  writeFile("STOCK.INX", kIndex + std::string(128, '\0'));  // the .INX is another one now
  try {
    recover();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::DamagedDatabase);
    EXPECT_STREQ(failure.what(),
                 "C:.STOCK.journal (/data/.STOCK.journal) is never applied to C:STOCK: "
                 "C:STOCK.INX is 256 bytes long, but the change it would undo left it 128 bytes "
                 "long");
    EXPECT_EQ(failure.detail(),
              "C:.STOCK.journal (/data/.STOCK.journal) is kept as it is; to open C:STOCK without "
              "it, set it aside: mv '/data/.STOCK.journal' '/data/.STOCK.journal.kept'");
  }
  EXPECT_EQ(bytes("STOCK.DTA"), data) << "the .DTA, which fits, is not rolled back either";
  EXPECT_EQ(bytes(".STOCK.journal"), journal);
}

TEST_F(JournalTest, AChangeBeyondTheLargestDatabaseIsRefusedBeforeAnythingIsWritten) {
  RandomAccessFile data(disk_, kDirectory / "STOCK.DTA", "C:STOCK.DTA");
  Journal journal(disk_, "C:STOCK", journalRules());
  FileChange change(journal, {{'D', &data}});
  change.write('D', journalRules().largestData, "x");
  try {
    change.commit();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::FileTooLarge);
    EXPECT_STREQ(failure.what(),
                 "C:STOCK.DTA would be 41594241 bytes long, more than any database's (41594240)");
  }
  EXPECT_FALSE(exists(".STOCK.journal"));
  EXPECT_EQ(bytes("STOCK.DTA"), kData);
}

}  // namespace
}  // namespace kartei::testing

namespace kartei::testing {
namespace {

class CutShortCommandTest : public DialogueTest {};

TEST_F(CutShortCommandTest, TheCheckNamesItAndTheNextOpeningRollsItBack) {
  typeKeys(kThreeRecords);
  ASSERT_EQ(runProgram(), Ending::Ended);
  const std::string dataBefore = fileBytes("STOCK.DTA");
  const std::string indexBefore = fileBytes("STOCK.INX");
  {
    const FaultPlan cut(faults(), kAfterTheDataRecord, FileFault::PowerCut);
    dropKeys();
    typeKeys(kAddWashers);
    restart();
    runProgram();
  }
  const std::string data = fileBytes("STOCK.DTA");
  const std::string journal = fileBytes(".STOCK.journal");
  auto check = [this] {
    MessageWriter out;
    restart();
    run([&out](ProgramState& state) {
      state.baseName = "C:STOCK";
      checkJob(state, out);
    });
    return out.text();
  };
  EXPECT_EQ(check(), "C:STOCK: a command was cut short; the next opening rolls it back\n");
  EXPECT_EQ(fileBytes("STOCK.DTA"), data);
  EXPECT_EQ(fileBytes(".STOCK.journal"), journal) << "the check rolls nothing back";

  dropKeys();
  typeKeys(kOpenStock);
  restart();
  EXPECT_EQ(runProgram(), Ending::KeysRanOut) << lastFailure();
  EXPECT_EQ(fileBytes("STOCK.DTA"), dataBefore);
  EXPECT_EQ(fileBytes("STOCK.INX"), indexBefore);
  EXPECT_FALSE(fileExists(".STOCK.journal"));
  EXPECT_EQ(check(), "C:STOCK: no faults\n");
}

// A MOD done, and the power cut as END removes its journal: the journal is
// left whole, its change in the files.
TEST_F(CutShortCommandTest, AJournalWhoseCommandIsDoneIsNamedAndRemoved) {
  typeKeys(kThreeRecords);
  ASSERT_EQ(runProgram(), Ending::Ended);
  {
    // 1 to 4 the journal, 5 to 8 the .DTA and the .INX, 9 its removal.
    const FaultPlan cut(faults(), 9, FileFault::PowerCut);
    dropKeys();
    typeKeys(kOpenStock + "{F2}#1\nM\nNAILS\n\nY\n\n" + kEndRun);
    restart();
    runProgram();
    ASSERT_EQ(faults().struckPoint().rfind("remove ", 0), 0u) << faults().struckPoint();
  }
  const std::string data = fileBytes("STOCK.DTA");
  ASSERT_TRUE(data.starts_with("NAILS")) << data;
  MessageWriter out;
  restart();
  run([&out](ProgramState& state) {
    state.baseName = "C:STOCK";
    checkJob(state, out);
  });
  EXPECT_EQ(out.text(), "C:.STOCK.journal (" + (directory() / ".STOCK.journal").string() +
                           ") was left by a command that is wholly done; the next opening "
                           "removes it\nC:STOCK: no faults\n");
  dropKeys();
  typeKeys(kOpenStock);
  restart();
  EXPECT_EQ(runProgram(), Ending::KeysRanOut) << lastFailure();
  EXPECT_EQ(fileBytes("STOCK.DTA"), data);
  EXPECT_FALSE(fileExists(".STOCK.journal"));
}

}  // namespace
}  // namespace kartei::testing
