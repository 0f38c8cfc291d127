// The options of the modes that carry records to and from other programs
// (--export, --import) and alter a layout (--alter), and the readers of the
// values that more than one of them takes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/database_modes.h"
#include "app/program_mode.h"
#include "platform/ground/standard_streams.h"

namespace kartei {

enum class ExportFormat { Csv, Sqlite, Xlsx };

// A field's length asked for by --length FIELD=N (N from 1 to 99).
struct FieldLength {
  std::string field;  // as typed (UTF-8)
  int length = 0;
};

// How the values of a CSV file are written: --encoding (an import's
// only), --decimal and --join-lines (an import's only).
struct ValueForm {
  std::string encoding;    // as given, for iconv; empty for UTF-8
  char decimalSign = '.';  // the decimal sign of number fields in the file
  bool joinLines = false;  // a value's lines are joined with a blank
};

// Which columns of a file an import takes, and the field each fills.
struct ColumnRequest {
  // --columns LIST: those columns, in that order (each a column's name or,
  // given in digits alone, its number from 1); empty for every column.
  std::vector<std::string> columns;
  // --as COLUMN=FIELD: the field a column fills (the column as in `columns`).
  std::vector<std::pair<std::string, std::string>> fields;
};

// What --export and --import were given.
struct TransferOptions {
  std::string file;  // --to or --from; "-" is standard output (or input)
  // By --format, or by the file's extension: .csv (and "-") CSV, .db and
  // .sqlite SQLite, .xlsx a workbook; a file of another extension needs
  // --format.
  ExportFormat format = ExportFormat::Csv;
  bool force = false;                // --force: an export may replace an existing file
  bool define = false;               // --define: an import may define a new database
  std::vector<FieldLength> lengths;  // --length, with --define
  // --separator: ";", a tab (given as "\t" or as itself) or any other
  // character that is no letter, digit, blank, double quote or line end.
  std::optional<char> separator;
  ValueForm form;
  ColumnRequest columns;  // an import's
  // The command line of an import as given, less its --columns and --as,
  // for a refusal to end with a line that works (shell words).
  std::vector<std::string> commandWords;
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

// The --decimal given, if any, into `form`: empty when it is right,
// otherwise what is wrong.
std::string readDecimal(const ModeCall& call, ValueForm& form);

// The file given to `option` ("--to", "--from"), if any: empty when it is
// right, otherwise what is wrong.
std::string readFile(const ModeCall& call, std::string_view option, std::string& file);

// The command line of `call`, a call of the mode `mode` ("--import"), as
// shell words: the program, its drives, the mode and the options given but
// those of `leftOut`.
std::vector<std::string> commandWords(const ModeCall& call, std::string_view mode,
                                      std::initializer_list<std::string_view> leftOut);

// `word` as the shell takes it: as it is when it holds nothing the shell
// reads otherwise, in single quotes when it does.
std::string shellWord(std::string_view word);

// Writes the refusals of a mode on its standard error, one "kartei: " line
// each: the first 20 of `shown`, then how many more of `total` there are.
void writeRefusals(MessageWriter& err, const std::vector<std::string>& shown, std::size_t total);

// Runs a mode of these options: `read` takes them from the call into an
// Options (empty when they are right, otherwise what is wrong, which is
// the refusal of the command line), then `job` works on the database
// with them and its standard output and error.
template <typename Options, typename Read, typename Job>
int runWithOptions(const ModeCall& call, Read read, Job job) {
  Options options;
  if (std::string error = read(call, options); !error.empty())
    return refuseCommandLine(call.program, error);
  return runDatabaseJob(call, [&](ProgramState& state, MessageWriter& out, MessageWriter& err) {
    return job(state, options, out, err);
  });
}

}  // namespace kartei
