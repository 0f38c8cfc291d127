#include "transfer/transfer_tools.h"

#include <unistd.h>

#include <filesystem>

#include "app/database.h"
#include "app/database_tools.h"
#include "app/run.h"
#include "platform/failure.h"
#include "platform/host_files.h"
#include "platform/standard_streams.h"
#include "transfer/alter_database.h"
#include "transfer/export_database.h"
#include "transfer/import_csv.h"

namespace kartei {
namespace {

constexpr std::size_t kRefusalsShown = 20;
// Files of more rows than this show how far the import is.
constexpr std::size_t kProgressRows = 2000;

void writeCsvFile(const std::string& text, const TransferOptions& options) {
  if (options.file == kStandardStream) {
    writeStandardOutput(text);
    return;
  }
  FileReplacement file(options.file, options.force);
  file.write(text);
  file.commit();
}

// A progress line on a terminal, rewritten in place.
void showProgress(std::size_t stored, std::size_t total) {
  if (total <= kProgressRows || !standardErrorIsTerminal()) return;
  writeMessage(STDERR_FILENO, "\rimporting: " + std::to_string(stored) + " of " +
                                  std::to_string(total) + " records" +
                                  (stored == total ? "\n" : ""));
}

// An export must not take the place of one of the files it reads.
void refuseDatabaseFile(const ProgramState& state, const std::string& target) {
  if (target == kStandardStream) return;
  for (const char* extension : {".HDR", ".INX", ".DTA"}) {
    const std::string name = state.baseName + extension;
    std::error_code error;
    if (std::filesystem::equivalent(target, state.platform.disk.existingPath(name), error))
      failWithDetail(FailureKind::FileAlreadyExists,
                     target + " is " + name + ", a file of the database exported");
  }
}

}  // namespace

int runTransferTool(const CommandLine& commandLine) {
  return runDatabaseTool(commandLine, [&commandLine](ProgramState& state) {
    MessageStream out(STDOUT_FILENO);
    MessageStream err(STDERR_FILENO);
    if (commandLine.action == CommandLineAction::Alter)
      return alterTool(state, commandLine.alter, out, err);
    return commandLine.action == CommandLineAction::Export
               ? exportTool(state, commandLine.transfer, out)
               : importTool(state, commandLine.transfer, out, err);
  });
}

int exportTool(ProgramState& state, const TransferOptions& options, std::ostream& out) {
  // Opening takes the lock on the data file, creating it when it is missing:
  // a database that is not defined is left without one.
  const std::string layoutFile = state.baseName + ".HDR";
  if (!state.platform.disk.exists(layoutFile))
    failWithDetail(FailureKind::FileNotFound,
                   layoutFile + ": " + state.baseName + " is not defined");
  openDatabase(state);
  refuseDatabaseFile(state, options.file);
  if (options.format == ExportFormat::Sqlite)
    sqliteExport(state, options.file, options.force);
  else
    writeCsvFile(csvExport(state), options);
  if (options.file != kStandardStream)
    out << state.baseName << ": exported to " << options.file << "\n";
  return kExitNormal;
}

int importTool(ProgramState& state, const TransferOptions& options, std::ostream& out,
               std::ostream& err) {
  const Bytes text = readHostFile(options.file);
  const ImportOutcome outcome = importCsv(state, text, options.define, showProgress);
  if (!outcome.refusals.empty()) {
    for (std::size_t i = 0; i < outcome.refusals.size() && i < kRefusalsShown; ++i)
      err << "kartei: " << outcome.refusals[i].text() << "\n";
    if (outcome.refusals.size() > kRefusalsShown)
      err << "kartei: and " << outcome.refusals.size() - kRefusalsShown << " more\n";
    err << "kartei: nothing imported into " << state.baseName << "\n";
    return kExitFailure;
  }
  out << state.baseName << ": " << countText(outcome.slots.size(), "record") << " added";
  if (!outcome.slots.empty()) out << " at " << slotsText(outcome.slots);
  out << "\n";
  return kExitNormal;
}

}  // namespace kartei
