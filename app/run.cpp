#include "app/run.h"

#include <unistd.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "app/database_tools.h"
#include "console/failure_report.h"
#include "platform/failure.h"
#include "platform/runtime.h"
#include "platform/standard_streams.h"

namespace kartei {
namespace {

int endWith(ProgramState& state, int status) {
  state.closeAllFiles();
  state.platform.display.finish(state.cells);
  return status;
}

// What happened, in words a user can act on: the detail, or else the
// message itself. One line on standard error once the terminal is restored.
void writeFailureLine(const std::string& program, const Failure& failure) {
  writeMessage(
      STDERR_FILENO,
      program + ": " + (failure.detail().empty() ? failure.what() : failure.detail()) + "\n");
}

int endWithFailure(const std::string& program, ProgramState& state, const Failure& failure) {
  state.closeAllFiles();
  state.databaseLock.reset();
  reportFailure(state, failure);
  // The terminal keeps the report on the screen; headless mode has it in
  // its final snapshot.
  state.platform.display.finish(state.cells);
  writeFailureLine(program, failure);
  return kExitFailure;
}

}  // namespace

int runProgramState(const std::string& program, Platform& platform,
                    const std::function<void(ProgramState&)>& body) {
  ProgramState state(platform);
  try {
    body(state);
  } catch (const ProgramEnded&) {
    return endWith(state, kExitNormal);
  } catch (const KeysExhausted&) {
    return endWith(state, kExitKeysExhausted);
  } catch (const Failure& failure) {
    return endWithFailure(program, state, failure);
  } catch (const std::bad_alloc&) {
    return endWithFailure(program, state,
                          Failure(FailureKind::OutOfStringSpace, "Out of string space",
                                  std::source_location::current()));
  } catch (const std::exception& error) {
    // A fault of the program itself: still reported, the files closed and
    // the terminal restored.
    return endWithFailure(program, state,
                          Failure(FailureKind::IllegalFunctionCall, "Illegal function call",
                                  std::source_location::current(), error.what()));
  }
  return endWith(state, kExitNormal);
}

int runWithPlatform(const std::string& program, const PlatformOptions& options,
                    const std::function<void(ProgramState&)>& body) {
  try {
    PlatformRuntime runtime(options);
    return runProgramState(program, runtime.platform(), body);
  } catch (const Failure& failure) {
    // The platform itself could not be set up (a key file that cannot be
    // opened): there is no screen to report on.
    writeFailureLine(program, failure);
    return kExitFailure;
  }
}

int runFromCommandLine(const std::string& program, int argc, char** argv,
                       const std::function<void(ProgramState&)>& body, const MoreTools& moreTools,
                       const StartCheck& startCheck) {
  if (!openStandardDescriptors()) return kExitFailure;
  CommandLine commandLine = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (commandLine.action) {
    case CommandLineAction::Help:
      writeMessage(STDOUT_FILENO, usageText(program));
      return kExitNormal;
    case CommandLineAction::Version:
      writeMessage(STDOUT_FILENO, program + " " KARTEI_VERSION "\n");
      return kExitNormal;
    case CommandLineAction::Bad:
      writeMessage(STDERR_FILENO, badCommandLineText(program, commandLine.error));
      return kExitBadCommandLine;
    case CommandLineAction::Check:
    case CommandLineAction::Repair:
      if (program != "kartei") break;
      return runDatabaseTool(commandLine, [&commandLine](ProgramState& state) {
        MessageStream out(STDOUT_FILENO);
        return commandLine.action == CommandLineAction::Check ? checkTool(state, out)
                                                              : repairTool(state, out);
      });
    case CommandLineAction::Export:
    case CommandLineAction::Import:
    case CommandLineAction::Alter:
      if (program != "kartei" || !moreTools) break;
      return moreTools(commandLine);
    case CommandLineAction::Run:
      break;
  }
  if (commandLine.action != CommandLineAction::Run) {
    writeMessage(STDERR_FILENO, badCommandLineText(program, "the tools are kartei's"));
    return kExitBadCommandLine;
  }
  if (startCheck) {
    if (const std::string refusal = startCheck(); !refusal.empty()) {
      writeMessage(STDERR_FILENO, program + ": " + refusal + "\n");
      return kExitBadCommandLine;
    }
  }
  return runWithPlatform(program, commandLine.options, body);
}

}  // namespace kartei
