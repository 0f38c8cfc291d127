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
    if (argument == "--help") return CommandLine{CommandLineAction::Help, {}, {}, {}};
    if (argument == "--version") return CommandLine{CommandLineAction::Version, {}, {}, {}};
    if (argument == "--handed-over") {
      result.options.handedOver = true;
      continue;
    }
    bool takesValue = argument == "--drive" || argument == "--printer" ||
                      argument == "--keys" || argument == "--screen-out" ||
                      argument == "--handed-lock" || argument == "--check" ||
                      argument == "--repair";
    if (!takesValue) return bad("unknown option: " + argument);
    if (i + 1 >= arguments.size()) return bad(argument + " needs a value");
    const std::string& value = arguments[++i];
    if (argument == "--drive") {
      if (!parseDrive(value, result.options)) return bad("--drive wants X=DIR with X one of A to D");
    } else if (argument == "--printer") {
      if (value.empty()) return bad("--printer needs a target");
      result.options.printerTarget = value;
    } else if (argument == "--check" || argument == "--repair") {
      if (result.action != CommandLineAction::Run) return bad("one tool at a time");
      result.action = argument == "--check" ? CommandLineAction::Check : CommandLineAction::Repair;
      result.database = value;
    } else if (argument == "--handed-lock") {
      if (value.empty() || value.size() > 4 ||
          value.find_first_not_of("0123456789") != std::string::npos)
        return bad("--handed-lock wants a descriptor number");
      result.options.handedLock = std::stoi(value);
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
  if (options.keysFile) arguments.insert(arguments.end(), {"--keys", *options.keysFile});
  if (options.screenOut) arguments.insert(arguments.end(), {"--screen-out", *options.screenOut});
  if (options.handedOver) arguments.push_back("--handed-over");
  if (options.handedLock)
    arguments.insert(arguments.end(), {"--handed-lock", std::to_string(*options.handedLock)});
  return arguments;
}

std::string usageText(const std::string& program) {
  return "usage: " + program +
         " [--drive X=DIR]... [--printer TARGET] [--keys FILE] [--screen-out FILE]\n"
         "       " + program + " [--drive X=DIR]... --check C:NAME | --repair C:NAME\n"
         "       " + program + " --help | --version\n"
         "\n"
         "  --drive X=DIR      drive X (A to D) is the directory DIR (default: the current directory)\n"
         "  --printer TARGET   where LPT1: sends its bytes: a file (appended) or |COMMAND\n"
         "                     (default: LPT1.PRN in the current directory)\n"
         "  --keys FILE        headless mode: keys come from FILE ('-' is standard input)\n"
         "  --screen-out FILE  headless mode: where screen snapshots go\n"
         "  --check C:NAME     list every fault of the database's files (exit 1 if any)\n"
         "  --repair C:NAME    rebuild its index from the data records (old one kept as NAME.BAK)\n";
}

}  // namespace kartei
