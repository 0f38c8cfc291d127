// A virtual platform in a temporary directory, and verbs over it for
// dialogue tests: keys in; screen cells, cursor, beeps and file bytes out.
// The state that a dialogue runs on is the console here; the tests above
// it run on a state built on the console (tests/records/state_dialogue.h).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/console.h"
#include "platform/assembly/platform.h"
#include "platform/terminal/headless.h"
#include "tests/platform/files/disk_in_directory.h"
#include "tests/platform/files/support/file_faults.h"
#include "tests/platform/files/support/memory_file_system.h"
#include "tests/platform/ground/file_test_support.h"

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

// How a dialogue ended (Ended: by the END command of the program).
enum class Ending { KeysRanOut, Ended, Failed, HandedOver, Returned };

// Where the files of a dialogue test lie: on a disk in memory (the fast
// case), or in the test's directory on the system's disk (for tests of the
// built programs, of links and of rights, which the disk in memory has not).
enum class DiskKind { InMemory, SystemDirectory };

// The drives A to D and the current directory are one directory; the
// printer writes to LPT1.PRN in it on the system's disk. Every file is
// reached through a FaultyFileSystem (faults()), without a plan until a
// test makes one. A fixture of a state makes the first in its own
// constructor (restart): only there is freshState its own.
class VirtualPlatformTest : public ::testing::Test {
 protected:
  explicit VirtualPlatformTest(DiskKind kind);
  ~VirtualPlatformTest() override;

  // Keys in the key notation of headless mode.
  void typeKeys(const std::string& keys) { keys_.add(keys); }
  // Drops the typed keys that the program has not read.
  void dropKeys() { keys_.clear(); }
  // The bytes of the typed keys that the program has read so far.
  std::size_t keysTaken() const { return keys_.taken(); }
  // Runs `dialogue` until it returns or the keys run out.
  Ending runToEnd(const std::function<void()>& dialogue);

  // The state that dialogues run on.
  Console& console() { return *state_; }
  const Console& console() const { return *state_; }
  // A fresh state, as at a new start of the program.
  void restart() { state_ = freshState(*platform_); }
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

  FaultyFileSystem& faults() { return faults_; }
  // The disk in memory (for a test on DiskKind::InMemory).
  MemoryFileSystem& memory() { return memory_; }
  std::string printerBytes() const { return fileBytes("LPT1.PRN"); }
  std::string lastFailure() const { return lastFailure_; }
  // The detail of the last failure (the line written on standard error).
  std::string lastFailureDetail() const { return lastFailureDetail_; }
  std::string handedOverTo() const { return handedOverTo_; }

 private:
  // The state of a new start on `platform`.
  virtual std::unique_ptr<Console> freshState(Platform& platform) = 0;
  // What the state holds open is closed before the failure report, as the
  // program closes it.
  virtual void closeFiles() {}
  // Builds the platform whose printer sends to `target`.
  void connectPrinter(const std::string& target);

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
  const Collation collation_;  // byte order
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Console> state_;
  int beepsSeen_ = 0;
  std::string lastFailure_;
  std::string lastFailureDetail_;
  std::string handedOverTo_;
};

// Dialogues on the console alone.
class ConsoleTest : public VirtualPlatformTest {
 protected:
  explicit ConsoleTest(DiskKind kind = DiskKind::InMemory) : VirtualPlatformTest(kind) {
    restart();
  }

  Console& state() { return console(); }
  // Runs `dialogue` on the console until it returns or the keys run out.
  Ending run(const std::function<void(Console&)>& dialogue) {
    return runToEnd([&] { dialogue(console()); });
  }

 private:
  std::unique_ptr<Console> freshState(Platform& platform) override {
    return std::make_unique<Console>(platform);
  }
};

}  // namespace kartei::testing
