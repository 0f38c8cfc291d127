#include "transfer/transfer_tools.h"

#include <unistd.h>

#include <filesystem>

#include "app/database.h"
#include "app/database_tools.h"
#include "app/run.h"
#include "platform/failure.h"
#include "platform/files/host_files.h"
#include "platform/standard_streams.h"
#include "transfer/alter_database.h"
#include "transfer/export_database.h"
#include "transfer/import_csv.h"

namespace kartei {
namespace {

constexpr std::size_t kRefusalsShown = 20;
// Files of more rows than this show how far the import is.
constexpr std::size_t kProgressRows = 2000;
// How a shell reports a program that a broken pipe ended (128 + SIGPIPE), as
// it does for cat when its reader goes away.
constexpr int kExitReaderGone = 141;

void writeCsvFile(ProgramState& state, const TransferOptions& options) {
  const char separator = options.separator.value_or(',');
  if (options.file == kStandardStream) {
    writeCsvExport(state, separator, writeStandardOutput);
    return;
  }
  FileReplacement file(options.file, options.force);
  writeCsvExport(state, separator, [&file](std::string_view piece) { file.write(piece); });
  file.commit();
}

// A progress line on a terminal, rewritten in place, once the file has
// shown more rows than a moment's work; ended by finish().
class ProgressLine {
 public:
  void show(std::size_t done, std::size_t total) {
    if (done <= kProgressRows || !standardErrorIsTerminal()) return;
    const std::string text =
        total == 0 ? std::to_string(done) + " rows read"
                   : std::to_string(done) + " of " + std::to_string(total) + " records";
    writeMessage(STDERR_FILENO, "\rimporting: " + text);
    shown_ = true;
  }
  void finish() {
    if (shown_) writeMessage(STDERR_FILENO, "\n");
    shown_ = false;
  }

 private:
  bool shown_ = false;
};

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
  try {
    if (options.format == ExportFormat::Sqlite)
      sqliteExport(state, options.file, options.force);
    else
      writeCsvFile(state, options);
  } catch (const StandardOutputGone&) {
    return kExitReaderGone;  // quietly, as cat into head
  }
  if (options.file != kStandardStream)
    out << state.baseName << ": exported to " << options.file << "\n";
  return kExitNormal;
}

int importTool(ProgramState& state, const TransferOptions& options, std::ostream& out,
               std::ostream& err) {
  HostFileReader file(options.file);
  ProgressLine progress;
  const ImportOutcome outcome = importCsv(
      state, [&file] { return file.next(); }, {options.define, options.lengths, options.separator},
      [&progress](std::size_t done, std::size_t total) { progress.show(done, total); });
  progress.finish();
  if (outcome.separatorShown)
    err << "kartei: " << options.file << ": values separated by "
        << separatorName(outcome.separator) << ", as its first line shows\n";
  if (outcome.refusalCount > 0) {
    for (std::size_t i = 0; i < outcome.refusals.size() && i < kRefusalsShown; ++i)
      err << "kartei: " << outcome.refusals[i].text() << "\n";
    if (outcome.refusalCount > kRefusalsShown)
      err << "kartei: and " << outcome.refusalCount - kRefusalsShown << " more\n";
    err << "kartei: nothing imported into " << state.baseName << "\n";
    return kExitFailure;
  }
  out << state.baseName << ": " << countText(outcome.slots.size(), "record") << " added";
  if (!outcome.slots.empty()) out << " at " << slotsText(outcome.slots);
  out << "\n";
  return kExitNormal;
}

}  // namespace kartei
