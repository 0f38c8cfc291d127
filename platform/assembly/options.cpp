/*
 * Reads a program's arguments into a CommandLine and writes PlatformOptions back out as arguments,
 * so that a second program parsing them ends up with the same settings. Each argument is looked up
 * in the platform's table first, then in the caller's; a platform row's function checks the value
 * and stores it, and an empty string from it means success. Parsing stops at the first error. The
 * table, the written-out arguments and the help texts are separate lists, so a new option has to
 * be considered in all three.
 */
#include "platform/assembly/options.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/ground/ascii.h"

namespace kartei {
namespace {

// Far more than a note of the files takes (a check stamp in hexadecimal).
constexpr std::size_t kLongestHandedNote = 1024;

// Sets the drive of `value` ("X=DIR"); empty when it is right, otherwise
// what is wrong. DIR must be a directory now (a relative one lies in the
// current directory), so that no layout is typed for a drive that is not.
std::string takeDrive(PlatformOptions& options, const std::string& value) {
  // The length test comes first, so value[1] exists when it is read; it also refuses "C=", so the
  // directory is never empty.
  if (value.size() < 3 || value[1] != '=') return "--drive wants X=DIR with X one of A to D";
  const char letter = asciiUpper(value[0]);
  if (letter < 'A' || letter > 'D') return "--drive wants X=DIR with X one of A to D";
  // Only the second character counts as the separator, so "b=/x=y" sets drive B to "/x=y".
  const std::string directory = value.substr(2);
  // Looked at by the system directly, as the disk looks at files: the C++
  // library's own looking is code that a start would otherwise map.
  struct stat status {};
  if (::stat(directory.c_str(), &status) != 0)
    return "--drive " + value + ": " + std::system_category().message(errno);
  if (!S_ISDIR(status.st_mode)) return "--drive " + value + ": not a directory";
  // The range test above keeps the index within 0 to 3 ('C' gives 2). A drive given twice keeps
  // the last directory.
  options.drives[static_cast<std::size_t>(letter - 'A')] = directory;
  return {};
}

// Whole seconds from 1 to a day.
bool parseSeconds(const std::string& value, std::chrono::seconds& seconds) {
  constexpr long kLongest = 24 * 60 * 60;
  // At most five characters, all digits: std::stol can then neither throw nor meet a sign or a
  // blank. "00030" reads as 30, "000030" is refused.
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long count = std::stol(value);
  // Stops what the text test lets through, such as "0" and "99999". `seconds` is written only
  // after this, so a refused value leaves it as it was.
  if (count < 1 || count > kLongest) return false;
  seconds = std::chrono::seconds(count);
  return true;
}

std::string takePrinter(PlatformOptions& options, const std::string& value) {
  if (value.empty()) return "--printer needs a target";
  options.printerTarget = value;
  return {};
}

std::string takePaper(PlatformOptions& options, const std::string& value) {
  // Stored before it is tested: an unknown name leaves the setting empty, and the parse then ends
  // as Bad.
  options.paper = paperNamed(value);
  return options.paper ? "" : "--paper wants letter or a4";
}

std::string takePrinterTimeout(PlatformOptions& options, const std::string& value) {
  if (parseSeconds(value, options.printerTimeout)) return {};
  return "--printer-timeout wants whole seconds from 1 to 86400";
}

std::string takeKeys(PlatformOptions& options, const std::string& value) {
  options.keysFile = value;
  return {};
}

std::string takeScreenOut(PlatformOptions& options, const std::string& value) {
  options.screenOut = value;
  return {};
}

// The value is unnamed because none follows this option; the parameter is there to fit the table's
// function type.
std::string takeByteOrder(PlatformOptions& options, const std::string&) {
  options.byteOrder = true;
  return {};
}

std::string takeHandedOver(PlatformOptions& options, const std::string&) {
  options.handedOver = true;
  return {};
}

std::string takeHandedLock(PlatformOptions& options, const std::string& value) {
  // Four digits at most, so std::stoi cannot overflow. Whether the descriptor is open is not
  // looked at here.
  if (value.empty() || value.size() > 4 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return "--handed-lock wants a descriptor number";
  options.handedLock = std::stoi(value);
  return {};
}

// Letters and digits only: nothing that a shell or a terminal reads otherwise.
std::string takeHandedNote(PlatformOptions& options, const std::string& value) {
  // Only lowercase hexadecimal passes: "3fa" is taken, "3FA" refused. An empty note passes too.
  if (value.size() > kLongestHandedNote ||
      value.find_first_not_of("0123456789abcdef") != std::string::npos)
    return "--handed-note wants the other program's note";
  options.handedNote = value;
  return {};
}

// An option of the platform: its name, whether a value follows it, and how
// it sets the options (empty when the value is right, else what is wrong).
struct PlatformOption {
  std::string_view name;
  bool takesValue;
  std::string (*take)(PlatformOptions& options, const std::string& value);
};

// Names are compared whole, dashes included, so "--printer" and "--printer-timeout" do not clash
// and the order of the rows does not matter.
constexpr PlatformOption kPlatformOptions[] = {
    {"--drive", true, takeDrive},
    {"--printer", true, takePrinter},
    {"--paper", true, takePaper},
    {"--printer-timeout", true, takePrinterTimeout},
    {"--keys", true, takeKeys},
    {"--screen-out", true, takeScreenOut},
    {"--byte-order", false, takeByteOrder},
    // Given only by one program to the other that it hands over to.
    {"--handed-over", false, takeHandedOver},
    {"--handed-lock", true, takeHandedLock},
    {"--handed-note", true, takeHandedNote},
};

// The row of `table` named `name`, if any.
template <typename Row>
const Row* rowNamed(std::span<const Row> table, std::string_view name) {
  // The first match wins. The pointer leads into the table itself, which must outlive its use.
  for (const Row& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             std::span<const ProgramOption> programOptions) {
  CommandLine result;
  // Options taken before the error stay in the result, so a caller must look at `action` before
  // using them.
  auto bad = [&](std::string error) {
    result.action = CommandLineAction::Bad;
    result.error = std::move(error);
    return result;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Answers with a fresh CommandLine, dropping what was read so far. An earlier error still
    // wins: "--bogus --help" is Bad, "--help --bogus" is Help.
    if (argument == "--help" || argument == "-h" || argument == "--version") {
      CommandLine asked;
      asked.action = argument == "--version" ? CommandLineAction::Version : CommandLineAction::Help;
      return asked;
    }
    const PlatformOption* platform =
        rowNamed(std::span<const PlatformOption>(kPlatformOptions), argument);
    // The platform's table goes first, so a program option of the same name would never be
    // reached.
    const ProgramOption* program = platform ? nullptr : rowNamed(programOptions, argument);
    if (!platform && !program) return bad("unknown option: " + argument);
    const bool takesValue = platform ? platform->takesValue : program->takesValue;
    if (takesValue && i + 1 >= arguments.size()) return bad(argument + " needs a value");
    // Advancing `i` keeps the value from being read as an option. Whatever follows is taken, even
    // with leading dashes: "--keys --help" names a key file "--help".
    const std::string value = takesValue ? arguments[++i] : std::string();
    if (!platform) {
      // The value is passed on unchecked; judging it is left to the program.
      result.given.push_back({argument, value});
    } else if (std::string error = platform->take(result.options, value); !error.empty()) {
      return bad(std::move(error));
    }
  }
  return result;
}

std::vector<std::string> optionArguments(const PlatformOptions& options) {
  std::vector<std::string> arguments;
  for (std::size_t drive = 0; drive < options.drives.size(); ++drive) {
    // A drive that was not given is left out, so the receiver applies its own default.
    if (!options.drives[drive]) continue;
    arguments.push_back("--drive");
    // Index 1 with "/data" gives "B=/data". Name and value are separate arguments, so a blank in a
    // path needs no quoting.
    arguments.push_back(std::string(1, static_cast<char>('A' + drive)) + "=" +
                        options.drives[drive]->string());
  }
  arguments.insert(arguments.end(), {"--printer", options.printerTarget});
  // These words must be ones that takePaper accepts, or the other program would refuse its command
  // line.
  if (options.paper)
    arguments.insert(arguments.end(), {"--paper", *options.paper == Paper::A4 ? "a4" : "letter"});
  arguments.insert(arguments.end(),
                   {"--printer-timeout", std::to_string(options.printerTimeout.count())});
  if (options.keysFile) arguments.insert(arguments.end(), {"--keys", *options.keysFile});
  if (options.screenOut) arguments.insert(arguments.end(), {"--screen-out", *options.screenOut});
  if (options.byteOrder) arguments.push_back("--byte-order");
  if (options.handedOver) arguments.push_back("--handed-over");
  if (options.handedLock)
    arguments.insert(arguments.end(), {"--handed-lock", std::to_string(*options.handedLock)});
  if (!options.handedNote.empty())
    arguments.insert(arguments.end(), {"--handed-note", options.handedNote});
  return arguments;
}

std::string platformSynopsis(const std::string& program) {
  // The continuation lines are indented by seven blanks, the width of "usage: ", plus the length
  // of the program's name, so the brackets line up.
  return "usage: " + program + " [--drive X=DIR]... [--printer TARGET] [--paper letter|a4]\n" +
         "       " + std::string(program.size(), ' ') +
         " [--printer-timeout SECONDS] [--keys FILE] [--screen-out FILE]\n" + "       " +
         std::string(program.size(), ' ') + " [--byte-order]\n";
}

std::string platformOptionsText() {
  // The defaults named here repeat the initial values in PlatformOptions (LPT1.PRN, 30 seconds)
  // and must change with them. The three options for handing over are left out, since users do not
  // give them.
  return "\n"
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
         "  --byte-order       SOR orders texts by their codes, not as the language of\n"
         "                     the locale sorts them (LC_ALL, LC_COLLATE, LANG)\n";
}

std::string badCommandLineText(const std::string& program, const std::string& error) {
  return program + ": " + error + "\nTry '" + program + " --help'.\n";
}

}  // namespace kartei
