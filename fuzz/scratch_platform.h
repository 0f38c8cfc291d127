// A virtual platform for one run of a fuzz target: a directory on a disk
// in memory that is every drive and the current directory, no keys, no
// snapshots, a printer file in a new temporary directory of the system and
// a fixed date. Both go with everything in them when the platform ends, so
// nothing is kept from one input to the next.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/program_state.h"
#include "platform/assembly/platform.h"
#include "platform/terminal/headless.h"
#include "tests/platform/files/support/memory_file_system.h"

namespace kartei::fuzzing {

class ScratchPlatform {
 public:
  ScratchPlatform();
  ~ScratchPlatform();
  ScratchPlatform(const ScratchPlatform&) = delete;
  ScratchPlatform& operator=(const ScratchPlatform&) = delete;

  // Puts a file of exactly these bytes in the directory.
  void writeFile(const std::string& name, std::string_view bytes);
  // Makes the database C:DB of the input's three parts (see splitParts):
  // the .HDR, the .INX and the .DTA; and names it in the program state.
  void writeDatabase(std::string_view input);

  Disk& disk() { return *disk_; }
  // The program state on this platform, fresh as at a start of the program.
  ProgramState& state() { return *state_; }

 private:
  class NoKeys : public ByteSource {
   public:
    int nextByte() override { return -1; }
  };
  class FixedClock : public Clock {
   public:
    Date today() const override { return Date{12, 24, 2026}; }
  };
  // The other program is never started: a hand-over ends the run as a failure would.
  class RefusingStarter : public ProgramStarter {
   public:
    [[noreturn]] void start(const std::string& program, std::optional<DatabaseLock>& lock) override;
  };

  std::filesystem::path directory_;
  MemoryFileSystem memory_;
  NoKeys keys_;
  HeadlessTerminal terminal_;
  FixedClock clock_;
  RefusingStarter starter_;
  const Collation collation_;  // byte order
  std::unique_ptr<Disk> disk_;
  std::unique_ptr<PrinterPort> printer_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<ProgramState> state_;
};

// The input cut into `count` parts at each line "=====" (the last part takes
// the rest; missing parts are empty), so that one input can hold several files.
std::vector<std::string> splitParts(std::string_view input, std::size_t count);

}  // namespace kartei::fuzzing
