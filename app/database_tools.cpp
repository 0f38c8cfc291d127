#include "app/database_tools.h"

#include <unistd.h>

#include <stdexcept>

#include "app/database.h"
#include "app/hand_off.h"
#include "app/layout_file.h"
#include "app/run.h"
#include "platform/failure.h"
#include "platform/runtime.h"
#include "platform/standard_streams.h"
#include "records/index_scan.h"

namespace kartei {
namespace {

// The database's files that are missing, as faults. A name that no .HDR
// stands for is "File not found": there is no database to check.
std::vector<std::string> missingFiles(const ProgramState& state) {
  const Disk& disk = state.platform.disk;
  disk.existingPath(state.baseName + ".HDR");
  std::vector<std::string> faults;
  for (const char* extension : {".INX", ".DTA"})
    if (!disk.exists(state.baseName + extension))
      faults.push_back(state.baseName + extension + " is missing");
  return faults;
}

// What the check notes beside the faults: files that a killed run left,
// which the next opening removes.
void writeLeftFiles(ProgramState& state, std::ostream& out) {
  for (const auto& path : state.platform.disk.leftTemporaries(state.baseName))
    out << path.string() << " was left by a run that was killed; the next opening removes it\n";
  if (state.journal->inspect() == JournalState::Partial)
    out << state.journal->subject()
        << " was left by a command killed before it changed anything; the next opening removes "
           "it\n";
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
  const std::vector<std::string> missing = missingFiles(state);
  for (const std::string& fault : missing) out << fault << "\n";
  if (!missing.empty()) return kExitFailure;
  try {
    openDatabase(state, OpenFor::Check);
  } catch (const Failure& failure) {
    // A layout that cannot be read is the one fault that can be named.
    if (failure.kind() != FailureKind::BadLayout) throw;
    out << failure.what() << "\n";
    return kExitFailure;
  }
  writeLeftFiles(state, out);
  // Between two states, the files say nothing of the database until the
  // opening has rolled the command back.
  if (state.journal->inspect() == JournalState::Complete) {
    out << state.baseName << ": a command was cut short; the next opening rolls it back\n";
    return kExitFailure;
  }
  const std::vector<std::string> faults = databaseFaults(state);
  for (const std::string& fault : faults) out << fault << "\n";
  if (faults.empty()) out << state.baseName << ": no faults\n";
  return faults.empty() ? kExitNormal : kExitFailure;
}

int repairTool(ProgramState& state, std::ostream& out) {
  state.platform.disk.existingPath(state.baseName + ".HDR");
  openDatabase(state, OpenFor::Repair);
  const RepairOutcome outcome = repairDatabase(state);
  for (const RepairOutcome::SetAside& record : outcome.setAside)
    out << state.baseName << ".DTA data record " << record.number
        << " is not a record: its slot is free, its bytes are set aside in "
        << outcome.setAsideFile << ": " << record.bytes << "\n";
  out << state.baseName << ": index rebuilt with " << outcome.slots
      << " slots; live records kept: " << outcome.kept
      << "; deleted records free: " << outcome.freed
      << "; data records set aside: " << outcome.setAside.size();
  if (!outcome.backup.empty()) out << "; the old index is " << outcome.backup;
  out << "\n";
  return checkTool(state, out);
}

}  // namespace kartei
