/*
 * Turns the argument list into a CommandLine, and platform options back into arguments for the
 * other program. parseCommandLine() reads the arguments once from left to right, checking each
 * value by itself; only then do settleTransfer() and settleAlter() check what depends on the tool
 * chosen, so options may stand in any order. The helpers report a fault as a text, an empty
 * optional or false, and the first fault ends the parse as a Bad action. The usage and error texts
 * are built at the end.
 */
#include "platform/options.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <system_error>

namespace kartei {
namespace {

// Sets the drive of `value` ("X=DIR"); empty when it is right, otherwise
// what is wrong. DIR must be a directory now (a relative one lies in the
// current directory), so that no layout is typed for a drive that is not.
std::string parseDrive(const std::string& value, PlatformOptions& options) {
  // The size is checked first, so that value[1] exists and DIR has at least one character: "A=" is
  // refused.
  if (value.size() < 3 || value[1] != '=') return "--drive wants X=DIR with X one of A to D";
  // Either case is taken: "c=/data" gives 'C', which is stored at index 2 of the drives. A later
  // --drive for the same letter replaces the earlier one.
  int letter = std::toupper(static_cast<unsigned char>(value[0]));
  if (letter < 'A' || letter > 'D') return "--drive wants X=DIR with X one of A to D";
  const std::filesystem::path directory = value.substr(2);
  std::error_code error;
  // The overload with an error code does not throw, so a path that cannot be looked up becomes a
  // message with the system's reason.
  const std::filesystem::file_status status = std::filesystem::status(directory, error);
  if (error) return "--drive " + value + ": " + error.message();
  if (!std::filesystem::is_directory(status)) return "--drive " + value + ": not a directory";
  options.drives[static_cast<std::size_t>(letter - 'A')] = directory;
  return {};
}

// Whole seconds from 1 to a day.
bool parseSeconds(const std::string& value, std::chrono::seconds& seconds) {
  constexpr long kLongest = 24 * 60 * 60;
  // At most five digits and no sign keep the number at 99999 or less, so std::stol can neither
  // throw nor overflow. Leading zeros count as digits: "00030" is 30, but "000030" is refused.
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long count = std::stol(value);
  // 86400 passes and 86401 does not. On every refusal `seconds` keeps the value it had.
  if (count < 1 || count > kLongest) return false;
  seconds = std::chrono::seconds(count);
  return true;
}

// "FIELD=N" of --length and --add: the text before the last "=" and the
// number after it (whether it is a field's length is for the layout to say).
std::optional<std::pair<std::string, int>> parseFieldLength(const std::string& value) {
  // Searching from the end lets the field name itself contain "=": "A=B=12" is the field "A=B"
  // with 12. An "=" at position 0 would leave no name.
  const std::size_t equals = value.rfind('=');
  if (equals == std::string::npos || equals == 0) return std::nullopt;
  const std::string digits = value.substr(equals + 1);
  // Three digits at most, so std::stoi sees no more than 999 and cannot throw. A sign or a blank
  // is refused too.
  if (digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::pair{value.substr(0, equals), std::stoi(digits)};
}

// "OLD=NEW" of --rename, split at the first "=".
std::optional<std::pair<std::string, std::string>> parseRename(const std::string& value) {
  const std::size_t equals = value.find('=');
  // Both names must have text: "=NEW" fails by position 0, "OLD=" because nothing follows the
  // sign. "A=B=C" renames "A" to "B=C".
  if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) return std::nullopt;
  return std::pair{value.substr(0, equals), value.substr(equals + 1)};
}

// Takes the value of --length, --rename or --add; empty when it is right,
// else what is wrong.
std::string parseAlterChange(const std::string& option, const std::string& value,
                             AlterOptions& alter) {
  if (option == "--rename") {
    auto rename = parseRename(value);
    if (!rename) return "--rename wants OLD=NEW, two field names";
    alter.renames.push_back(std::move(*rename));
    return {};
  }
  // --length and --add share one syntax and differ only in the list that takes the result; the
  // caller passes no other option here besides --rename.
  auto setting = parseFieldLength(value);
  if (!setting) return option + " wants FIELD=N, a field name and a length";
  (option == "--length" ? alter.lengths : alter.additions).push_back(std::move(*setting));
  return {};
}

// The changes of --alter belong to it, and it needs one.
std::string settleAlter(CommandLine& result, const std::vector<std::string>& given) {
  // Without --alter the first such option typed is the one named in the message; with none typed
  // there is nothing to object to.
  if (result.action != CommandLineAction::Alter)
    return given.empty() ? std::string() : given.front() + " belongs to --alter";
  if (result.alter.empty()) return "--alter needs --length, --rename or --add";
  // --force is shared with --export, and the parser stores it in the transfer options whatever the
  // tool. It is copied here because the alter options carry their own flag.
  result.alter.force = result.transfer.force;
  return {};
}

// Ignores the case of `text` only, so `ending` must be given in lower case: "STOCK.CSV" ends with
// ".csv".
bool endsWith(const std::string& text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  std::string tail = text.substr(text.size() - ending.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ending;
}

// The transfer options that belong to the action given, all of them there,
// and the export's format; empty when they are right, else what is wrong.
std::string settleTransfer(CommandLine& result, const std::optional<std::string>& format,
                           const std::vector<std::string>& given) {
  const bool exporting = result.action == CommandLineAction::Export;
  const bool importing = result.action == CommandLineAction::Import;
  // Checked before the early return below, so that a transfer option without its tool is refused
  // even when the program is just run.
  for (const std::string& option : given) {
    if (option == "--force" && result.action == CommandLineAction::Alter) continue;
    // Whatever is not one of these three is --from or --define and belongs to the import. So --to
    // beside --import answers "--to belongs to --export".
    const bool forExport = option == "--to" || option == "--format" || option == "--force";
    if ((forExport && !exporting) || (!forExport && !importing))
      return option + " belongs to " + (forExport ? "--export" : "--import");
  }
  if (!exporting && !importing) return {};
  TransferOptions& transfer = result.transfer;
  // An empty name can only mean that the option was not given, since the parser refuses an empty
  // value for it.
  if (transfer.file.empty())
    return exporting ? "--export needs --to FILE" : "--import needs --from FILE";
  if (importing) return {};
  // A format given outranks the extension: "out.db" with --format csv is written as CSV. An empty
  // optional equals neither name, so the extension is asked only when --format is missing.
  if (format == "csv" || (!format && (transfer.file == "-" || endsWith(transfer.file, ".csv")))) {
    transfer.format = ExportFormat::Csv;
  } else if (format == "sqlite" ||
             (!format && (endsWith(transfer.file, ".db") || endsWith(transfer.file, ".sqlite")))) {
    transfer.format = ExportFormat::Sqlite;
  } else {
    // Reached by a format of another name, or by a file such as "out.txt" whose extension says
    // nothing; the message tells which of the two it was.
    return format ? "--format wants csv or sqlite"
                  : "--format csv|sqlite is needed for " + transfer.file;
  }
  // Only an explicit --format sqlite leads here, because "-" without a format has become CSV
  // above.
  if (transfer.format == ExportFormat::Sqlite && transfer.file == "-")
    return "an SQLite database cannot go to standard output";
  return {};
}

}  // namespace

// The two lists of given options keep the names as typed and in order, for the settling at the
// end; the values themselves go straight into the result.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  std::optional<std::string> format;
  std::vector<std::string> transferGiven;
  std::vector<std::string> alterGiven;
  // Marks the result as Bad and returns a copy of it, to be returned at once. What was parsed
  // before the fault stays in it, so callers must look at the action first.
  auto bad = [&](std::string error) {
    result.action = CommandLineAction::Bad;
    result.error = std::move(error);
    return result;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "--version") {
      // A fresh result drops all that came before, so "--check C:STOCK --help" only asks for help.
      // A fault further left has already ended the parse, and one further right is not seen.
      CommandLine asked;
      asked.action = argument == "--help" ? CommandLineAction::Help : CommandLineAction::Version;
      return asked;
    }
    // Passed between the two programs by optionArguments(); the usage text does not list it.
    if (argument == "--handed-over") {
      result.options.handedOver = true;
      continue;
    }
    if (argument == "--force" || argument == "--define") {
      (argument == "--force" ? result.transfer.force : result.transfer.define) = true;
      // The flag alone would not show that it is out of place; the recorded name lets
      // settleTransfer() refuse it without its tool.
      transferGiven.push_back(argument);
      continue;
    }
    // Each option with a value must be listed here and also have its own branch below: the last
    // branch takes whatever is left as --screen-out.
    bool takesValue = argument == "--drive" || argument == "--printer" || argument == "--paper" ||
                      argument == "--printer-timeout" || argument == "--keys" ||
                      argument == "--screen-out" || argument == "--handed-lock" ||
                      argument == "--check" || argument == "--repair" || argument == "--export" ||
                      argument == "--import" || argument == "--to" || argument == "--from" ||
                      argument == "--format" || argument == "--alter" || argument == "--length" ||
                      argument == "--rename" || argument == "--add";
    if (!takesValue) return bad("unknown option: " + argument);
    if (i + 1 >= arguments.size()) return bad(argument + " needs a value");
    // The next argument is the value whatever it looks like: "--keys --help" names a file "--help"
    // and shows no help. The increment keeps the loop from reading it as an option.
    const std::string& value = arguments[++i];
    if (argument == "--drive") {
      if (std::string error = parseDrive(value, result.options); !error.empty())
        return bad(std::move(error));
    } else if (argument == "--printer") {
      if (value.empty()) return bad("--printer needs a target");
      result.options.printerTarget = value;
    } else if (argument == "--paper") {
      result.options.paper = paperNamed(value);
      if (!result.options.paper) return bad("--paper wants letter or a4");
    } else if (argument == "--printer-timeout") {
      if (!parseSeconds(value, result.options.printerTimeout))
        return bad("--printer-timeout wants whole seconds from 1 to 86400");
    } else if (argument == "--check" || argument == "--repair" || argument == "--export" ||
               argument == "--import" || argument == "--alter") {
      // Run is the starting action, so any other value means that a tool was already chosen. Even
      // the same tool twice is refused, as there is room for one database only.
      if (result.action != CommandLineAction::Run) return bad("one tool at a time");
      result.action = argument == "--check"    ? CommandLineAction::Check
                      : argument == "--repair" ? CommandLineAction::Repair
                      : argument == "--export" ? CommandLineAction::Export
                      : argument == "--import" ? CommandLineAction::Import
                                               : CommandLineAction::Alter;
      result.database = value;
    } else if (argument == "--length" || argument == "--rename" || argument == "--add") {
      if (std::string error = parseAlterChange(argument, value, result.alter); !error.empty())
        return bad(std::move(error));
      // Recorded only after the value was accepted, so a bad value is reported before a missing
      // --alter is.
      alterGiven.push_back(argument);
    } else if (argument == "--to" || argument == "--from" || argument == "--format") {
      if (value.empty()) return bad(argument + " needs a value");
      if (argument == "--format")
        format = value;
      else
        result.transfer.file = value;
      transferGiven.push_back(argument);
    } else if (argument == "--handed-lock") {
      // One to four digits give 0 to 9999, which std::stoi takes without throwing; a negative
      // descriptor cannot be written.
      if (value.empty() || value.size() > 4 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return bad("--handed-lock wants a descriptor number");
      result.options.handedLock = std::stoi(value);
    } else if (argument == "--keys") {
      // Setting this is what makes PlatformOptions::headless() true.
      result.options.keysFile = value;
    } else {
      result.options.screenOut = value;
    }
  }
  // Both checks need the final action, which may come after its options, as in "--to out.csv
  // --export C:STOCK". When both would fail, the fault of the transfer options is the one
  // reported.
  if (std::string error = settleTransfer(result, format, transferGiven); !error.empty())
    return bad(std::move(error));
  if (std::string error = settleAlter(result, alterGiven); !error.empty())
    return bad(std::move(error));
  return result;
}

// Writes what parseCommandLine() reads back, each value as an argument of its own, so that no
// quoting is needed. A new platform option must be added in both places or it is lost when one
// program hands over to the other.
std::vector<std::string> optionArguments(const PlatformOptions& options) {
  std::vector<std::string> arguments;
  for (std::size_t drive = 0; drive < options.drives.size(); ++drive) {
    // A drive not given is left out, so it is not given in the other program either. A relative
    // directory is passed on as typed and holds only if that program starts in the same current
    // directory.
    if (!options.drives[drive]) continue;
    arguments.push_back("--drive");
    arguments.push_back(std::string(1, static_cast<char>('A' + drive)) + "=" +
                        options.drives[drive]->string());
  }
  arguments.insert(arguments.end(), {"--printer", options.printerTarget});
  // Left out when not given, since the other program then finds the system's paper size for
  // itself.
  if (options.paper)
    arguments.insert(arguments.end(), {"--paper", *options.paper == Paper::A4 ? "a4" : "letter"});
  // The bare count of seconds, "30" for the default, is the form that parseSeconds() accepts.
  arguments.insert(arguments.end(),
                   {"--printer-timeout", std::to_string(options.printerTimeout.count())});
  if (options.keysFile) arguments.insert(arguments.end(), {"--keys", *options.keysFile});
  if (options.screenOut) arguments.insert(arguments.end(), {"--screen-out", *options.screenOut});
  if (options.handedOver) arguments.push_back("--handed-over");
  if (options.handedLock)
    arguments.insert(arguments.end(), {"--handed-lock", std::to_string(*options.handedLock)});
  return arguments;
}

namespace {

// The defaults LPT1.PRN and 30 are repeated by hand from PlatformOptions and must change with
// them. The leading newline sets the list off from the usage lines that usageText() puts before
// it.
constexpr std::string_view kOptionsText =
    "\n"
    "  --drive X=DIR      drive X (A to D) is the directory DIR (default: the current "
    "directory)\n"
    "  --printer TARGET   where LPT1: sends its bytes: a file (appended), |COMMAND,\n"
    "                     FILE.pdf (printed sheets, replaced at each report), lp or\n"
    "                     lp:QUEUE (printed sheets sent to CUPS)\n"
    "                     (default: LPT1.PRN in the current directory)\n"
    "  --paper SIZE       letter or a4, the sheets of FILE.pdf and lp\n"
    "                     (default: /etc/papersize, else a4)\n"
    "  --printer-timeout SECONDS\n"
    "                     how long the printer may take no byte (default: 30)\n"
    "  --keys FILE        headless mode: keys come from FILE ('-' is standard input)\n"
    "  --screen-out FILE  headless mode: where screen snapshots go\n"
    "  --check C:NAME     list every fault of the database's files (exit 1 if any)\n"
    "  --repair C:NAME    rebuild its index from the data records (old one kept as NAME.BAK)\n"
    "  --export C:NAME --to FILE [--format csv|sqlite] [--force]\n"
    "                     write every record to FILE ('-' is standard output): CSV for\n"
    "                     .csv, SQLite for .db and .sqlite; --force replaces a file\n"
    "  --import C:NAME --from FILE.csv [--define]\n"
    "                     add the rows of a CSV file whose header names the fields;\n"
    "                     --define defines a new database from the file first\n"
    "  --alter C:NAME [--length FIELD=N]... [--rename OLD=NEW]... [--add FIELD=N]...\n"
    "                 [--force]\n"
    "                     change field lengths, rename fields, add fields at the end,\n"
    "                     keeping every record and field number (old files kept as\n"
    "                     NAME.HD1, .IN1, .DT1, ...); --force lets a length cut values\n";

}  // namespace

std::string usageText(const std::string& program) {
  const std::string next = "       " + program;
  // Seven blanks match the width of "usage: ", and the program's name is replaced by as many
  // blanks. For "kartei" that makes 13, so a continued line starts under the options of the line
  // above it.
  const std::string more = "       " + std::string(program.size(), ' ');
  std::string text =
      "usage: " + program + " [--drive X=DIR]... [--printer TARGET] [--paper letter|a4]\n";
  text += more + " [--printer-timeout SECONDS] [--keys FILE] [--screen-out FILE]\n";
  text += next + " [--drive X=DIR]... --check C:NAME | --repair C:NAME\n";
  text += next + " [--drive X=DIR]... --export C:NAME --to FILE\n";
  text += more + " [--format csv|sqlite] [--force]\n";
  text += next + " [--drive X=DIR]... --import C:NAME --from FILE.csv [--define]\n";
  text += next + " [--drive X=DIR]... --alter C:NAME [--length FIELD=N]...\n";
  text += more + " [--rename OLD=NEW]... [--add FIELD=N]... [--force]\n";
  text += next + " --help | --version\n";
  return text + std::string(kOptionsText);
}

// Both lines end in a newline, so the text can be printed as it stands.
std::string badCommandLineText(const std::string& program, const std::string& error) {
  return program + ": " + error + "\nTry '" + program + " --help'.\n";
}

}  // namespace kartei
