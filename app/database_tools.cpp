#include "app/database_tools.h"

#include <unistd.h>

#include <stdexcept>

#include "app/hand_off.h"
#include "app/layout_file.h"
#include "app/run.h"
#include "platform/failure.h"
#include "platform/runtime.h"
#include "platform/standard_streams.h"
#include "records/index_scan.h"

namespace kartei {
namespace {

// Locks the database and opens its files as openDatabase does, without
// the scan that refuses a damaged index. A name that no .HDR stands for is
// "File not found", with nothing created.
void openForTool(ProgramState& state) {
  state.platform.disk.existingPath(state.baseName + ".HDR");
  state.lockDatabase();
  state.platform.disk.removeLeftTemporaries(state.baseName);
  readLayoutFile(state);
  Disk& disk = state.platform.disk;
  state.indexFile.emplace(disk, state.baseName + ".INX", state.indexEntryLength);
  state.dataFile.emplace(disk, state.baseName + ".DTA", state.recordLength + 1);
}

void writeFailure(const Failure& failure) {
  writeMessage(STDERR_FILENO, std::string("kartei: ") + failure.what() + "\n");
  if (!failure.detail().empty()) writeMessage(STDERR_FILENO, "kartei: " + failure.detail() + "\n");
}

}  // namespace

int runDatabaseTool(const CommandLine& commandLine, const std::function<int(ProgramState&)>& tool) {
  if (!isBaseName(commandLine.database)) {
    writeMessage(STDERR_FILENO,
                 badCommandLineText("kartei", commandLine.database +
                                                  " is not a database name: a drive letter A to "
                                                  "D, a colon and 1 to 8 letters or digits, e.g. "
                                                  "C:STOCK"));
    return kExitBadCommandLine;
  }
  PlatformOptions options = commandLine.options;
  options.keysFile = "/dev/null";  // no keyboard: nothing may wait for a key
  try {
    PlatformRuntime runtime(options);
    ProgramState state(runtime.platform());
    state.baseName = commandLine.database;
    return tool(state);
  } catch (const Failure& failure) {
    writeFailure(failure);
    return kExitFailure;
  } catch (const std::exception& error) {
    // A fault of the program itself: reported all the same, the files closed.
    writeMessage(STDERR_FILENO,
                 std::string("kartei: Illegal function call\nkartei: ") + error.what() + "\n");
    return kExitFailure;
  }
}

int checkTool(ProgramState& state, std::ostream& out) {
  try {
    openForTool(state);
  } catch (const Failure& failure) {
    // A layout that cannot be read is the one fault that can be named.
    if (failure.kind() != FailureKind::BadLayout) throw;
    out << failure.what() << "\n";
    return kExitFailure;
  }
  const std::vector<std::string> faults = databaseFaults(state);
  for (const std::string& fault : faults) out << fault << "\n";
  if (faults.empty()) out << state.baseName << ": no faults\n";
  return faults.empty() ? kExitNormal : kExitFailure;
}

int repairTool(ProgramState& state, std::ostream& out) {
  openForTool(state);
  repairDatabase(state);
  out << state.baseName << ": index rebuilt; the old one is " << state.baseName << ".BAK\n";
  return checkTool(state, out);
}

}  // namespace kartei
