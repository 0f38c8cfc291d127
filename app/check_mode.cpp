// kartei --check C:NAME: every fault of the .HDR, .INX and .DTA, one a line,
// then the notices (records outside the database); exit 0 when there is no
// fault, 1 otherwise. It only reads: it creates, removes and renames nothing.
#include "app/database.h"
#include "app/database_modes.h"
#include "app/kartei_modes.h"
#include "app/run.h"
#include "platform/files/database_files.h"
#include "platform/ground/failure.h"
#include "records/index_scan.h"

namespace kartei {
namespace {

// The database's files that are missing, as faults. A name that none of
// them stands for is no database to check.
std::vector<std::string> missingFiles(const ProgramState& state) {
  const Disk& disk = state.platform.disk;
  std::vector<std::string> faults;
  for (const DatabaseFile file : kDatabaseFiles)
    if (const std::string name = databaseFileName(state.baseName, file); !disk.exists(name))
      faults.push_back(name + " is missing");
  if (faults.size() == 3) failMissingDatabase(state);
  return faults;
}

// What the check notes beside the faults: files that a killed run left,
// which the next opening removes.
void writeLeftFiles(ProgramState& state, const JournalFinding& journal, MessageWriter& out) {
  for (const auto& path : state.platform.disk.leftTemporaries(state.baseName))
    out << path.string() << " was left by a run that was killed; the next opening removes it\n";
  if (journal.state == JournalState::Partial)
    out << state.journal->subject()
        << " was left by a command killed before it changed anything; the next opening removes "
           "it\n";
  if (journal.state == JournalState::Done)
    out << state.journal->subject()
        << " was left by a command that is wholly done; the next opening removes it\n";
}

int runCheck(const ModeCall& call) {
  return runDatabaseJob(call, [](ProgramState& state, MessageWriter& out, MessageWriter&) {
    return checkJob(state, out);
  });
}

// Shown with --repair on one line of the synopsis.
constexpr std::string_view kUsage[] = {"--check C:NAME | --repair C:NAME"};

}  // namespace

int checkJob(ProgramState& state, MessageWriter& out) {
  const std::vector<std::string> missing = missingFiles(state);
  for (const std::string& fault : missing) out << fault << "\n";
  if (!missing.empty()) return kExitFailure;
  JournalFinding journal;
  try {
    openDatabase(state, OpenFor::Check);
    journal = state.journal->inspect();
  } catch (const Failure& failure) {
    // A layout that cannot be read, and a file that is not opened as one
    // of ours, are the faults that can be named.
    if (failure.kind() == FailureKind::BadLayout)
      out << failure.what() << "\n";
    else if (failure.kind() == FailureKind::PermissionDenied)
      out << failure.detail() << "\n";
    else
      throw;
    return kExitFailure;
  }
  writeLeftFiles(state, journal, out);
  if (journal.state == JournalState::Refused) {
    out << state.journal->refusal(journal.fault) << "; it is kept: to open " << state.baseName
        << " without it, " << state.journal->setAsideAdvice(journal) << "\n";
    return kExitFailure;
  }
  // Between two states, the files say nothing of the database until the
  // opening has rolled the command back.
  if (journal.state == JournalState::Complete) {
    out << state.baseName << ": a command was cut short; the next opening rolls it back\n";
    return kExitFailure;
  }
  IndexScan scan = readIndexScan(state);
  addDataFaults(state, scan);
  for (const std::string& fault : scan.faults) out << fault << "\n";
  // What lies outside the database is no fault, but the user may want it.
  for (const std::string& notice :
       outsideRecordNotices(state, static_cast<int>(scan.entries.size())))
    out << notice << "\n";
  if (scan.faults.empty()) out << state.baseName << ": no faults\n";
  return scan.faults.empty() ? kExitNormal : kExitFailure;
}

const ProgramMode kCheckMode = {
    kCheckOption,
    {},
    kUsage,
    "  --check C:NAME     list every fault of the database's files (exit 1 if any)\n",
    runCheck};

}  // namespace kartei
