// A virtual platform in a temporary directory, and verbs over it for
// dialogue tests: keys in; screen cells, cursor, beeps and file bytes out.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/program_state.h"
#include "platform/assembly/platform.h"
#include "platform/terminal/headless.h"
#include "tests/file_test_support.h"
#include "tests/support/file_faults.h"
#include "tests/support/memory_file_system.h"

namespace kartei::testing {

// The date of every test: the dialogue tests' clock, and the built
// program's in headless runs (runHeadless).
inline constexpr Date kTestDate{12, 22, 2026};
inline const std::string kTestDateText = "12-22-2026";

// A key source that the test can go on filling. Once a planned power cut
// of `disk` has struck, it has no more keys: the run ends at its next
// question.
class KeyQueue : public ByteSource {
 public:
  explicit KeyQueue(const FaultyFileSystem& disk) : disk_(disk) {}
  void add(const std::string& keys) { bytes_.insert(bytes_.end(), keys.begin(), keys.end()); }
  int nextByte() override;
  // Drops the keys not read yet.
  void clear() { bytes_.clear(); }
  // The bytes handed out so far.
  std::size_t taken() const { return taken_; }

 private:
  const FaultyFileSystem& disk_;
  std::deque<char> bytes_;
  std::size_t taken_ = 0;
};

// The hand-over to the other program, seen by the test.
struct ControlPassed {
  std::string program;
};

class RecordingStarter : public ProgramStarter {
 public:
  [[noreturn]] void start(const std::string& program, std::optional<DatabaseLock>&) override {
    throw ControlPassed{program};
  }
};

// How a dialogue ended.
enum class Ending { KeysRanOut, Ended, Failed, HandedOver, Returned };

// Where the files of a dialogue test lie: on a disk in memory (the fast
// case), or in the test's directory on the system's disk (for tests of the
// built programs, of links and of rights, which the disk in memory has not).
enum class DiskKind { InMemory, SystemDirectory };

// The drives A to D and the current directory are one directory; the
// printer writes to LPT1.PRN in it on the system's disk. Every file is
// reached through a FaultyFileSystem (faults()), without a plan until a
// test makes one.
class DialogueTest : public ::testing::Test {
 protected:
  explicit DialogueTest(DiskKind kind = DiskKind::InMemory);
  ~DialogueTest() override;

  // Keys in the key notation of headless mode.
  void typeKeys(const std::string& keys) { keys_.add(keys); }
  // Drops the typed keys that the program has not read.
  void dropKeys() { keys_.clear(); }
  // The bytes of the typed keys that the program has read so far.
  std::size_t keysTaken() const { return keys_.taken(); }
  // Runs `dialogue` on the program state until it returns or the keys run out.
  Ending run(const std::function<void(ProgramState&)>& dialogue);
  // Runs the whole program (start-up and menu).
  Ending runProgram();
  // Runs the whole program and, as the exec of SOR does, the programs it
  // hands over to in turn, each on a fresh program state.
  Ending runProgramsInTurn();

  ProgramState& state() { return *state_; }
  const ProgramState& state() const { return *state_; }
  // A fresh program state, as at a new start of the program.
  void restart();
  // The printer sends to `target` (a --printer target) from the next
  // restart on.
  void usePrinter(const std::string& target);

  std::string screenRow(int row) const { return state_->cells.rowText(row); }
  // The row without its trailing blanks.
  std::string screenText(int row) const;
  // Whether any row of the screen shows `text`.
  bool screenShows(const std::string& text) const;
  const Cell& cell(int row, int column) const { return state_->cells.cell(row, column); }
  std::pair<int, int> cursor() const {
    return {state_->cells.cursorRow(), state_->cells.cursorColumn()};
  }
  // Beeps since the last call.
  int takeBeeps();

  std::filesystem::path directory() const { return directory_.path(); }
  // The file `name` of the directory: on the test's disk, or else the one
  // a printer wrote on the system's disk.
  std::string fileBytes(const std::string& name) const;
  void writeFile(const std::string& name, const std::string& bytes);
  bool fileExists(const std::string& name) const;
  void removeFile(const std::string& name);
  // Writes the files of C:STOCK with no record: its layout and an empty index.
  void writeEmptyStock();

  FaultyFileSystem& faults() { return faults_; }
  // The disk in memory (for a test on DiskKind::InMemory).
  MemoryFileSystem& memory() { return memory_; }
  std::string printerBytes() const { return fileBytes("LPT1.PRN"); }
  std::string lastFailure() const { return lastFailure_; }
  // The detail of the last failure (the line written on standard error).
  std::string lastFailureDetail() const { return lastFailureDetail_; }
  std::string handedOverTo() const { return handedOverTo_; }

 private:
  TemporaryDirectory directory_;
  DiskKind kind_;
  MemoryFileSystem memory_;
  FaultyFileSystem faults_;
  KeyQueue keys_{faults_};
  std::unique_ptr<HeadlessTerminal> terminal_;
  std::unique_ptr<Disk> disk_;
  std::unique_ptr<PrinterPort> printer_;
  FixedClock clock_{kTestDate};
  RecordingStarter starter_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<ProgramState> state_;
  int beepsSeen_ = 0;
  std::string lastFailure_;
  std::string lastFailureDetail_;
  std::string handedOverTo_;
};

// Zeros after `bytes` up to a multiple of 128.
std::string filledToBlocks(std::string bytes);
// The bytes of a text file as written whole: `text`, the byte 26, zeros to 128.
std::string textFileBytes(const std::string& text);

}  // namespace kartei::testing
