// kartei: a menu-driven manager for flat-file databases.
#include <iostream>
#include <string>
#include <vector>

#include "app/run.h"
#include "app/start_up.h"
#include "platform/options.h"

int main(int argc, char** argv) {
  using namespace kartei;
  CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case CommandLineAction::Help: std::cout << usageText("kartei"); return 0;
    case CommandLineAction::Version: std::cout << "kartei " KARTEI_VERSION "\n"; return 0;
    case CommandLineAction::Bad:
      std::cerr << "kartei: " << commandLine.error << "\n" << usageText("kartei");
      return 2;
    case CommandLineAction::Run: break;
  }
  return runWithPlatform(commandLine.options, [](ProgramState& state) { runProgram(state); });
}
