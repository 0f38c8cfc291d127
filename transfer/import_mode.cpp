// kartei --import C:NAME --from FILE.csv [--define [--length FIELD=N]...] [--separator CHAR]
//        [--columns LIST] [--as COLUMN=FIELD]... [--decimal ,] [--encoding NAME] [--join-lines]
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "app/database_modes.h"
#include "app/kartei_modes.h"
#include "app/run.h"
#include "platform/files/host_files.h"
#include "platform/ground/standard_streams.h"
#include "transfer/import_csv.h"
#include "transfer/transfer_modes.h"
#include "transfer/value_conversion.h"

namespace kartei {
namespace {

// Files of more rows than this show how far the import is.
constexpr std::size_t kProgressRows = 2000;

// A progress line on a terminal, rewritten in place, once the file has
// shown more rows than a moment's work; ended by finish().
class ProgressLine {
 public:
  // Called with `total` 0 while rows are read, then with the number of records once they are
  // stored. Up to and including 2,000 nothing is shown, so 2,001 is the first count that can
  // appear, and then only on a terminal, because the carriage return that lets each text overwrite
  // the one before has no use elsewhere.
  void show(std::size_t done, std::size_t total) {
    if (done <= kProgressRows || !standardErrorIsTerminal()) return;
    const std::string text =
        total == 0 ? std::to_string(done) + " rows read"
                   : std::to_string(done) + " of " + std::to_string(total) + " records";
    writeMessage(STDERR_FILENO, "\rimporting: " + text);
    shown_ = true;
  }
  // Moves past the progress line so that the next message starts on a line of its own. When
  // nothing was shown it writes nothing, and clearing shown_ lets it be called again without a
  // second line break.
  void finish() {
    if (shown_) writeMessage(STDERR_FILENO, "\n");
    shown_ = false;
  }

 private:
  bool shown_ = false;
};

// Used both in the option table and in the refusal of --length without --define, so that the two
// wordings stay alike.
constexpr std::string_view kLengthBelongsTo = "--alter, or to --import with --define";

bool fitsAField(const FieldLength& length) { return length.length >= 1 && length.length <= 99; }

// "--columns LIST": the names or numbers between its commas.
std::string readColumns(const ModeCall& call, ColumnRequest& columns) {
  const std::optional<std::string> list = call.value("--columns");
  if (!list) return {};
  for (std::size_t start = 0;;) {
    // The last name has no comma after it: find gives npos, which min turns into the list's size,
    // and that ends the loop. "2,QTY" gives "2" from 0 up to 1, then "QTY" from 2 up to 5.
    const std::size_t comma = std::min(list->find(',', start), list->size());
    columns.columns.push_back(list->substr(start, comma - start));
    // Catches an empty list, two commas in a row and a comma at the end: "A," leaves start at 2,
    // which is the list's size, and so an empty last name.
    if (columns.columns.back().empty()) return "--columns wants names or numbers between commas";
    if (comma == list->size()) return {};
    start = comma + 1;
  }
}

// "--as COLUMN=FIELD", split at the first "=" (a field name may hold one).
std::string readFieldNames(const ModeCall& call, ColumnRequest& columns) {
  for (const std::string& value : call.values("--as")) {
    // "QTY=N=1" is split at 3 into the column "QTY" and the field "N=1"; "=N" and "QTY=" are
    // refused, since both sides must hold something. Whether the column is a name or a number is
    // not decided here.
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
      return "--as wants COLUMN=FIELD, a column's name or number and a field name";
    columns.fields.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  }
  return {};
}

// The name is checked while the options are read, before importJob opens the file. It is stored in
// the form first, because the refusal quotes it from there.
std::string readEncoding(const ModeCall& call, ValueForm& form) {
  form.encoding = call.value("--encoding").value_or("");
  if (knowsEncoding(form.encoding)) return {};
  return "--encoding " + form.encoding +
         ": no encoding of that name that has the ASCII characters as ASCII has them; utf-8, "
         "windows-1252, latin-1 and cp437 are some";
}

// What the import was given: empty when it is right, otherwise what is wrong.
std::string readImportOptions(const ModeCall& call, TransferOptions& options) {
  options.define = call.has("--define");
  options.form.joinLines = call.has("--join-lines");
  // Kept for writeSuggestion, which repeats these words and puts the suggested --columns and --as
  // arguments after them.
  options.commandWords = commandWords(call, kImportOption, {"--columns", "--as"});
  // Every reader in the braces runs, from left to right, before the loop looks at the first
  // result. So the options are filled as far as they can be, and of several errors the leftmost is
  // the one reported.
  for (std::string error :
       {readFieldLengths(call, "--length", options.lengths), readSeparator(call, options.separator),
        readFile(call, "--from", options.file), readColumns(call, options.columns),
        readFieldNames(call, options.columns), readDecimal(call, options.form),
        readEncoding(call, options.form)})
    if (!error.empty()) return error;
  if (options.file.empty()) return "--import needs --from FILE";
  if (options.lengths.empty()) return {};
  // Lengths are only used when a database is defined, so this is told before their range is looked
  // at: --length QTY=200 without --define is answered with the missing --define.
  if (!options.define) return "--length belongs to " + std::string(kLengthBelongsTo);
  if (!std::all_of(options.lengths.begin(), options.lengths.end(), fitsAField))
    return "--length wants FIELD=N with N from 1 to 99";
  return {};
}

int runImport(const ModeCall& call) {
  return runWithOptions<TransferOptions>(call, readImportOptions, importJob);
}

// These are the options that readImportOptions reads and kUsage lists, so a new one has to be
// added in all three places. The entries with false are those that stand alone, without a value.
constexpr ModeOption kOptions[] = {
    {"--from"},
    {"--define", false},
    {"--length", true, kLengthBelongsTo},
    {"--separator"},
    {"--columns"},
    {"--as"},
    // Taken by --export too.
    {"--decimal"},
    {"--encoding"},
    {"--join-lines", false},
};

constexpr std::string_view kUsage[] = {
    "--import C:NAME --from FILE.csv", "[--define [--length FIELD=N]...] [--separator CHAR]",
    "[--columns LIST] [--as COLUMN=FIELD]... [--decimal ,]", "[--encoding NAME] [--join-lines]"};

// The refusal's last lines: a command line that takes the file.
void writeSuggestion(MessageWriter& err, const TransferOptions& options,
                     const std::vector<std::string>& suggestion) {
  std::string line;
  for (const std::string& word : options.commandWords) line += shellWord(word) + " ";
  for (const std::string& word : suggestion) line += shellWord(word) + " ";
  // Takes off the blank after the last word. The line must not be empty here, which holds because
  // importJob calls this only with a suggestion that has words.
  line.pop_back();
  err << "kartei: these columns and names would do (run the line, or edit its --columns and "
         "--as):\n"
      << line << "\n";
}

}  // namespace

// Runs the import and reports it: notes and refusals go to `err`, the count and slots of the added
// records to `out`. Any refusal gives kExitFailure; a file without refusals gives kExitNormal,
// even when it adds no record.
int importJob(ProgramState& state, const TransferOptions& options, MessageWriter& out,
              MessageWriter& err) {
  HostFileReader file(options.file);
  ProgressLine progress;
  // The file and the progress line are captured by reference, so both have to live until importCsv
  // returns. The import asks for each piece itself, which is why the text is not held whole here.
  const ImportOutcome outcome = importCsv(
      state, [&file] { return file.next(); },
      {options.define, options.lengths, options.separator, options.columns, options.form},
      [&progress](std::size_t done, std::size_t total) { progress.show(done, total); });
  // Must come before the first message below, which would otherwise continue the progress line.
  progress.finish();
  if (outcome.separatorShown)
    err << "kartei: " << options.file << ": values separated by "
        << separatorName(outcome.separator) << ", as its first line shows\n";
  // The count decides, and goes to writeRefusals beside the texts, because the list is cut off:
  // with 250 refusals `shown` has 100 entries and refusalCount is 250.
  if (outcome.refusalCount > 0) {
    std::vector<std::string> shown;
    for (const ImportRefusal& refusal : outcome.refusals) shown.push_back(refusal.text());
    writeRefusals(err, shown, outcome.refusalCount);
    err << "kartei: nothing imported into " << state.baseName << "\n";
    if (!outcome.suggestion.empty()) writeSuggestion(err, options, outcome.suggestion);
    return kExitFailure;
  }
  out << state.baseName << ": " << countText(outcome.slots.size(), "record") << " added";
  // A file with only a header gives "0 records added", with no slots to name.
  if (!outcome.slots.empty()) out << " at " << slotsText(outcome.slots);
  out << "\n";
  return kExitNormal;
}

const ProgramMode kImportMode = {
    kImportOption, kOptions, kUsage,
    "  --import C:NAME --from FILE.csv [--define [--length FIELD=N]...] [--separator CHAR]\n"
    "                     add the rows of a CSV file whose header names the fields;\n"
    "                     --define defines a new database from the file first, each\n"
    "                     field as long as its name or its longest value, or N\n"
    "  --separator CHAR   the values' separator: ',' (the default), ';', or '\\t' for a\n"
    "                     tab; an import sees ';' or a tab in a plain first line\n"
    "  --columns LIST     the columns to import, by name or number (1, 2, ...), in\n"
    "                     that order, separated by commas\n"
    "  --as COLUMN=FIELD  the column fills the field FIELD (with --define: its name)\n"
    "  --decimal ,        a comma is the decimal sign of number fields in the file\n"
    "                     (an import's, and a CSV export's)\n"
    "  --encoding NAME    the file's encoding: utf-8 (the default), windows-1252,\n"
    "                     latin-1, cp437, or another that iconv knows\n"
    "  --join-lines       a value's lines are joined with a blank\n",
    runImport};

}  // namespace kartei
