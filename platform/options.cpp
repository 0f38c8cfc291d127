#include "platform/options.h"

#include <cctype>

namespace kartei {
namespace {

bool parseDrive(const std::string& value, PlatformOptions& options) {
  if (value.size() < 3 || value[1] != '=') return false;
  int letter = std::toupper(static_cast<unsigned char>(value[0]));
  if (letter < 'A' || letter > 'D') return false;
  options.drives[static_cast<std::size_t>(letter - 'A')] = value.substr(2);
  return true;
}

// Whole seconds from 1 to a day.
bool parseSeconds(const std::string& value, std::chrono::seconds& seconds) {
  constexpr long kLongest = 24 * 60 * 60;
  if (value.empty() || value.size() > 5 ||
      value.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long count = std::stol(value);
  if (count < 1 || count > kLongest) return false;
  seconds = std::chrono::seconds(count);
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  auto bad = [&](std::string error) {
    result.action = CommandLineAction::Bad;
    result.error = std::move(error);
    return result;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help") return CommandLine{CommandLineAction::Help, {}, {}};
    if (argument == "--version") return CommandLine{CommandLineAction::Version, {}, {}};
    if (argument == "--handed-over") {
      result.options.handedOver = true;
      continue;
    }
    bool takesValue = argument == "--drive" || argument == "--printer" ||
                      argument == "--paper" || argument == "--printer-timeout" ||
                      argument == "--keys" || argument == "--screen-out";
    if (!takesValue) return bad("unknown option: " + argument);
    if (i + 1 >= arguments.size()) return bad(argument + " needs a value");
    const std::string& value = arguments[++i];
    if (argument == "--drive") {
      if (!parseDrive(value, result.options)) return bad("--drive wants X=DIR with X one of A to D");
    } else if (argument == "--printer") {
      if (value.empty()) return bad("--printer needs a target");
      result.options.printerTarget = value;
    } else if (argument == "--paper") {
      result.options.paper = paperNamed(value);
      if (!result.options.paper) return bad("--paper wants letter or a4");
    } else if (argument == "--printer-timeout") {
      if (!parseSeconds(value, result.options.printerTimeout))
        return bad("--printer-timeout wants whole seconds from 1 to 86400");
    } else if (argument == "--keys") {
      result.options.keysFile = value;
    } else {
      result.options.screenOut = value;
    }
  }
  return result;
}

std::vector<std::string> optionArguments(const PlatformOptions& options) {
  std::vector<std::string> arguments;
  for (std::size_t drive = 0; drive < options.drives.size(); ++drive) {
    if (!options.drives[drive]) continue;
    arguments.push_back("--drive");
    arguments.push_back(std::string(1, static_cast<char>('A' + drive)) + "=" +
                        options.drives[drive]->string());
  }
  arguments.insert(arguments.end(), {"--printer", options.printerTarget});
  if (options.paper)
    arguments.insert(arguments.end(), {"--paper", *options.paper == Paper::A4 ? "a4" : "letter"});
  arguments.insert(arguments.end(),
                   {"--printer-timeout", std::to_string(options.printerTimeout.count())});
  if (options.keysFile) arguments.insert(arguments.end(), {"--keys", *options.keysFile});
  if (options.screenOut) arguments.insert(arguments.end(), {"--screen-out", *options.screenOut});
  if (options.handedOver) arguments.push_back("--handed-over");
  return arguments;
}

std::string usageText(const std::string& program) {
  return "usage: " + program +
         " [--drive X=DIR]... [--printer TARGET] [--paper letter|a4]\n"
         "       " + std::string(program.size(), ' ') +
         " [--printer-timeout SECONDS] [--keys FILE] [--screen-out FILE]\n"
         "       " + program + " --help | --version\n"
         "\n"
         "  --drive X=DIR      drive X (A to D) is the directory DIR (default: the current directory)\n"
         "  --printer TARGET   where LPT1: sends its bytes: a file (appended), |COMMAND,\n"
         "                     FILE.pdf (printed sheets, replaced at each report), lp or\n"
         "                     lp:QUEUE (printed sheets sent to CUPS)\n"
         "                     (default: LPT1.PRN in the current directory)\n"
         "  --paper SIZE       letter or a4, the sheets of FILE.pdf and lp\n"
         "                     (default: /etc/papersize, else a4)\n"
         "  --printer-timeout SECONDS\n"
         "                     how long the printer may take no byte (default: 30)\n"
         "  --keys FILE        headless mode: keys come from FILE ('-' is standard input)\n"
         "  --screen-out FILE  headless mode: where screen snapshots go\n";
}

}  // namespace kartei
