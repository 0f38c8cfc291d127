// The options of the modes that carry records to and from other programs
// (--export, --import) and alter a layout (--alter), and the readers of the
// values that more than one of them takes.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/database_modes.h"
#include "app/program_mode.h"

namespace kartei {

enum class ExportFormat { Csv, Sqlite };

// A field's length asked for by --length FIELD=N (N from 1 to 99).
struct FieldLength {
  std::string field;  // as typed (UTF-8)
  int length = 0;
};

// What --export and --import were given.
struct TransferOptions {
  std::string file;  // --to or --from; "-" is standard output (or input)
  // By --format, or by the file's extension: .csv (and "-") CSV, .db and
  // .sqlite SQLite; a file of another extension needs --format.
  ExportFormat format = ExportFormat::Csv;
  bool force = false;                // --force: an export may replace an existing file
  bool define = false;               // --define: an import may define a new database
  std::vector<FieldLength> lengths;  // --length, with --define
  // --separator: ";", a tab (given as "\t" or as itself) or any other
  // character that is no letter, digit, blank, double quote or line end.
  std::optional<char> separator;
};

// What --alter was given, each change in the order given. The texts are
// as typed: whether they name fields is for the layout to say.
struct AlterOptions {
  std::vector<FieldLength> lengths;                          // --length FIELD=N
  std::vector<std::pair<std::string, std::string>> renames;  // --rename OLD=NEW
  std::vector<FieldLength> additions;                        // --add FIELD=N
  bool force = false;  // --force: a shorter length may cut stored values

  bool empty() const { return lengths.empty() && renames.empty() && additions.empty(); }
};

// The values given to `option` ("--length", "--add") as FIELD=N, in the
// order given: empty when each has that form, otherwise what is wrong.
std::string readFieldLengths(const ModeCall& call, std::string_view option,
                             std::vector<FieldLength>& lengths);

// The --separator given, if any: empty when it is right, otherwise what is
// wrong.
std::string readSeparator(const ModeCall& call, std::optional<char>& separator);

// The file given to `option` ("--to", "--from"), if any: empty when it is
// right, otherwise what is wrong.
std::string readFile(const ModeCall& call, std::string_view option, std::string& file);

// Writes the refusals of a mode on its standard error, one "kartei: " line
// each: the first 20 of `shown`, then how many more of `total` there are.
void writeRefusals(std::ostream& err, const std::vector<std::string>& shown, std::size_t total);

// Runs a mode of these options: `read` takes them from the call into an
// Options (empty when they are right, otherwise what is wrong, which is
// the refusal of the command line), then `job` works on the database
// with them and its standard output and error.
template <typename Options, typename Read, typename Job>
int runWithOptions(const ModeCall& call, Read read, Job job) {
  Options options;
  if (std::string error = read(call, options); !error.empty())
    return refuseCommandLine(call.program, error);
  return runDatabaseJob(call, [&](ProgramState& state, std::ostream& out, std::ostream& err) {
    return job(state, options, out, err);
  });
}

}  // namespace kartei
