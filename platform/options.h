// The command line of kartei and ixorder. The options belong to the platform
// layer only: where the drives, the printer and the keyboard are.
//
//   kartei [--drive X=DIR]... [--printer TARGET] [--paper letter|a4]
//          [--printer-timeout SECONDS] [--keys FILE] [--screen-out FILE]
//   kartei [--drive X=DIR]... --check C:NAME | --repair C:NAME
//   kartei [--drive X=DIR]... --export C:NAME --to FILE [--format csv|sqlite] [--force]
//          [--separator CHAR]
//   kartei [--drive X=DIR]... --import C:NAME --from FILE.csv
//          [--define [--length FIELD=N]...] [--separator CHAR]
//   kartei [--drive X=DIR]... --alter C:NAME [--length FIELD=N]... [--rename OLD=NEW]...
//          [--add FIELD=N]... [--force]
//   kartei --help | --version
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/printing/paper.h"

namespace kartei {

struct PlatformOptions {
  std::array<std::optional<std::filesystem::path>, 4> drives;  // A to D
  std::string printerTarget = "LPT1.PRN";
  std::optional<Paper> paper;  // the system's paper size when not given
  std::chrono::seconds printerTimeout{30};
  std::optional<std::string> keysFile;   // headless mode when set ("-" is standard input)
  std::optional<std::string> screenOut;  // where headless snapshots go
  // Set only between kartei and ixorder when one hands over to the other:
  // snapshots are appended to --screen-out and go on counting.
  bool handedOver = false;
  // The descriptor of the database lock that the other program handed on.
  std::optional<int> handedLock;

  bool headless() const { return keysFile.has_value(); }
};

// Run is the program on its screen; Check, Repair, Export, Import and
// Alter are the tools that work on one database without a terminal.
enum class CommandLineAction { Run, Help, Version, Bad, Check, Repair, Export, Import, Alter };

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

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  PlatformOptions options;
  std::string error;     // for Bad: what was wrong
  std::string database;  // for a tool: the base name, e.g. C:STOCK
  TransferOptions transfer;
  AlterOptions alter;
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The arguments that give `options` to the other program.
std::vector<std::string> optionArguments(const PlatformOptions& options);

// The usage text for --help.
std::string usageText(const std::string& program);

// What a bad command line prints on standard error: the one line that says
// what is wrong and where to read more, e.g.
//   kartei: --drive wants X=DIR with X one of A to D
//   Try 'kartei --help'.
std::string badCommandLineText(const std::string& program, const std::string& error);

}  // namespace kartei
