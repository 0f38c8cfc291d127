// kartei --import C:NAME --from FILE.csv [--define [--length FIELD=N]...] [--separator CHAR]
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string_view>

#include "app/database_modes.h"
#include "app/run.h"
#include "platform/files/host_files.h"
#include "platform/ground/standard_streams.h"
#include "transfer/import_csv.h"
#include "transfer/transfer_modes.h"

namespace kartei {
namespace {

// Files of more rows than this show how far the import is.
constexpr std::size_t kProgressRows = 2000;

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

constexpr std::string_view kLengthBelongsTo = "--alter, or to --import with --define";

bool fitsAField(const FieldLength& length) { return length.length >= 1 && length.length <= 99; }

// What the import was given: empty when it is right, otherwise what is wrong.
std::string readImportOptions(const ModeCall& call, TransferOptions& options) {
  options.define = call.has("--define");
  for (std::string error :
       {readFieldLengths(call, "--length", options.lengths), readSeparator(call, options.separator),
        readFile(call, "--from", options.file)})
    if (!error.empty()) return error;
  if (options.file.empty()) return "--import needs --from FILE";
  if (options.lengths.empty()) return {};
  if (!options.define) return "--length belongs to " + std::string(kLengthBelongsTo);
  if (!std::all_of(options.lengths.begin(), options.lengths.end(), fitsAField))
    return "--length wants FIELD=N with N from 1 to 99";
  return {};
}

int runImport(const ModeCall& call) {
  return runWithOptions<TransferOptions>(call, readImportOptions, importJob);
}

constexpr ModeOption kOptions[] = {
    {"--from"},
    {"--define", false},
    {"--length", true, kLengthBelongsTo},
    {"--separator"},
};

constexpr std::string_view kUsage[] = {"--import C:NAME --from FILE.csv",
                                       "[--define [--length FIELD=N]...] [--separator CHAR]"};

}  // namespace

int importJob(ProgramState& state, const TransferOptions& options, std::ostream& out,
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
    std::vector<std::string> shown;
    for (const ImportRefusal& refusal : outcome.refusals) shown.push_back(refusal.text());
    writeRefusals(err, shown, outcome.refusalCount);
    err << "kartei: nothing imported into " << state.baseName << "\n";
    return kExitFailure;
  }
  out << state.baseName << ": " << countText(outcome.slots.size(), "record") << " added";
  if (!outcome.slots.empty()) out << " at " << slotsText(outcome.slots);
  out << "\n";
  return kExitNormal;
}

const ProgramMode kImportMode = {
    "--import", kOptions, kUsage,
    "  --import C:NAME --from FILE.csv [--define [--length FIELD=N]...] [--separator CHAR]\n"
    "                     add the rows of a CSV file whose header names the fields;\n"
    "                     --define defines a new database from the file first, each\n"
    "                     field as long as its name or its longest value, or N\n"
    "  --separator CHAR   the values' separator: ',' (the default), ';', or '\\t' for a\n"
    "                     tab; an import sees ';' or a tab in a plain first line\n",
    runImport};

}  // namespace kartei
