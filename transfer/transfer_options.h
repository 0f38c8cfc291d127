// The options of the modes that carry records to and from other programs
// (--export, --import) and alter a layout (--alter), and the readers of the
// values that more than one of them takes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace kartei
