/*
 * Carries a program from its command line to its exit status. The line is parsed and either
 * answered at once, refused, handed to the mode it names, or run on a platform, where the body
 * works on a fresh program state. How an ending is reported depends on how far the start had come:
 * once there is a state, a failure goes on the screen and then on standard error, and before that
 * on standard error alone. The helpers in between build the usage text, the option list and the
 * refusals from the same table of modes.
 */
#include "app/run.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "console/failure_report.h"
#include "platform/assembly/runtime.h"
#include "platform/ground/failure.h"
#include "platform/ground/standard_streams.h"

namespace kartei {
namespace {

int endWith(ProgramState& state, int status) {
  state.closeAllFiles();
  state.platform.display.finish(state.cells);
  return status;
}

// The files are closed and the lock let go before anything is reported. The line on standard error
// comes after the display has finished, so that it is not written into a screen still in use.
int endWithFailure(const std::string& program, ProgramState& state, const Failure& failure) {
  state.closeAllFiles();
  state.databaseLock.reset();
  reportFailure(state, failure);
  // The terminal keeps the report on the screen; headless mode has it in
  // its final snapshot.
  state.platform.display.finish(state.cells);
  writeFailure(program, failure, FailureLines::One);
  return kExitFailure;
}

}  // namespace

int runProgramState(const std::string& program, Platform& platform,
                    const std::function<void(ProgramState&)>& body) {
  // Built outside the try block, so that the handlers can still close its files and draw on its
  // screen.
  ProgramState state(platform);
  try {
    body(state);
  } catch (const KeysExhausted&) {
    return endWith(state, kExitKeysExhausted);
  } catch (const Failure& failure) {
    // Every failure that leaves `body` ends here as a status, so the handler in runWithPlatform is
    // left with those of setting up.
    return endWithFailure(program, state, failure);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is a std::exception, so this handler has to stand before the general one to
    // keep its own message. The source line it reports is this one, not the place where memory ran
    // out.
    return endWithFailure(program, state,
                          Failure(FailureKind::OutOfStringSpace, "Out of string space",
                                  std::source_location::current()));
  } catch (const std::exception& error) {
    // A fault of the program itself: still reported, the files closed and
    // the terminal restored.
    return endWithFailure(program, state, programFault(error));
  }
  return endWith(state, kExitNormal);
}

int runWithPlatform(const std::string& program, const PlatformOptions& options,
                    const std::function<void(ProgramState&)>& body) {
  try {
    // Declared before the program state is made in the call below, so the platform outlives the
    // state that refers to it.
    PlatformRuntime runtime(options);
    return runProgramState(program, runtime.platform(), body);
  } catch (const Failure& failure) {
    // The platform itself could not be set up (a key file that cannot be
    // opened): there is no screen to report on.
    writeFailure(program, failure, FailureLines::One);
    return kExitFailure;
  }
}

// With the default for `where`, the location is that of the call to programFault, not of the
// original throw. The exception's text becomes the detail, so "bad index" ends as "kartei: bad
// index" on standard error.
Failure programFault(const std::exception& error, std::source_location where) {
  return Failure(FailureKind::IllegalFunctionCall, "Illegal function call", where, error.what());
}

void writeFailure(const std::string& program, const Failure& failure, FailureLines lines) {
  const std::string& detail = failure.detail();
  std::string text;
  // The message is left out in one case only: a single line is asked for and there is a detail to
  // fill it.
  if (lines == FailureLines::MessageAndDetail || detail.empty())
    text += program + ": " + failure.what() + "\n";
  if (!detail.empty()) text += program + ": " + detail + "\n";
  writeMessage(STDERR_FILENO, text);
}

namespace {

bool takes(const ProgramMode& mode, std::string_view name) {
  return std::any_of(mode.options.begin(), mode.options.end(),
                     [name](const ModeOption& option) { return option.name == name; });
}

// The modes an option belongs to, as a refusal names them: those that take
// it, unless one of their rows says otherwise.
std::string ownersOf(std::span<const ProgramMode> modes, std::string_view name) {
  std::string owners;
  for (const ProgramMode& mode : modes) {
    for (const ModeOption& option : mode.options) {
      if (option.name != name) continue;
      // A row with its own wording wins outright: names already gathered from earlier modes are
      // dropped.
      if (!option.belongsTo.empty()) return std::string(option.belongsTo);
      // An option taken by two modes, --export and --list, gives "--export and --list".
      owners += (owners.empty() ? "" : " and ") + std::string(mode.option);
    }
  }
  return owners;
}

std::string usageText(const std::string& program, std::span<const ProgramMode> modes) {
  const std::string next = "       " + program;
  // Blanks as wide as the program's name, so that a mode's further usage lines start under the
  // text of its first: for "kartei", 7 + 6 blanks.
  const std::string more = "       " + std::string(program.size(), ' ');
  std::string text = platformSynopsis(program);
  for (const ProgramMode& mode : modes)
    for (std::size_t i = 0; i < mode.usage.size(); ++i)
      text +=
          (i == 0 ? next + " [--drive X=DIR]... " : more + " ") + std::string(mode.usage[i]) + "\n";
  text += next + " --help | -h | --version\n";
  text += platformOptionsText();
  for (const ProgramMode& mode : modes) text += mode.help;
  return text;
}

}  // namespace

std::vector<ProgramOption> modeOptions(std::span<const ProgramMode> modes) {
  std::vector<ProgramOption> options;
  // A mode's own option takes a value, which chooseMode stores as the database. An option shared
  // by two modes is listed once for each.
  for (const ProgramMode& mode : modes) options.push_back({mode.option, true});
  for (const ProgramMode& mode : modes)
    for (const ModeOption& option : mode.options)
      options.push_back({option.name, option.takesValue});
  return options;
}

ModeChoice chooseMode(const std::string& program, const CommandLine& commandLine,
                      std::span<const ProgramMode> modes) {
  ModeChoice choice{nullptr, {program, commandLine.options, {}, {}}, {}};
  for (const GivenOption& given : commandLine.given) {
    const auto mode = std::find_if(modes.begin(), modes.end(), [&given](const ProgramMode& m) {
      return m.option == given.name;
    });
    if (mode == modes.end()) {
      choice.call.given.push_back(given);
      continue;
    }
    // Naming the same mode twice is refused as well.
    if (choice.mode) return {nullptr, {}, "one mode at a time"};
    // Points into `modes`, so the table must outlive the choice.
    choice.mode = &*mode;
    choice.call.database = given.value;
  }
  // A second pass, because an option may stand before the mode it belongs to. With no mode chosen,
  // whatever was collected is refused.
  for (const GivenOption& given : choice.call.given)
    if (!choice.mode || !takes(*choice.mode, given.name))
      return {nullptr, {}, given.name + " belongs to " + ownersOf(modes, given.name)};
  return choice;
}

int runFromCommandLine(const std::string& program, int argc, char** argv,
                       const std::function<void(ProgramState&)>& body,
                       std::span<const ProgramMode> modes, const StartCheck& startCheck) {
  // Comes before anything that writes to standard output or error; when it fails, the status is
  // the only sign.
  if (!openStandardDescriptors()) return kExitFailure;
  const CommandLine commandLine =
      parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), modeOptions(modes));
  switch (commandLine.action) {
    case CommandLineAction::Help:
      writeMessage(STDOUT_FILENO, usageText(program, modes));
      return kExitNormal;
    case CommandLineAction::Version:
      writeMessage(STDOUT_FILENO, program + " " KARTEI_VERSION "\n");
      return kExitNormal;
    case CommandLineAction::Bad:
      return refuseCommandLine(program, commandLine.error);
    case CommandLineAction::Run:
      break;
  }
  const ModeChoice choice = chooseMode(program, commandLine, modes);
  // Must be tested before the mode: a refused choice has a null mode too and would otherwise start
  // the screen program.
  if (!choice.error.empty()) return refuseCommandLine(program, choice.error);
  // Runs outside runWithPlatform, so no handler here catches what a mode throws, and `startCheck`
  // is not asked.
  if (choice.mode) return choice.mode->run(choice.call);
  // An empty std::function counts as false, so the default nullptr means no check.
  if (startCheck) {
    if (const std::string refusal = startCheck(); !refusal.empty()) {
      writeMessage(STDERR_FILENO, program + ": " + refusal + "\n");
      return kExitBadCommandLine;
    }
  }
  return runWithPlatform(program, commandLine.options, body);
}

}  // namespace kartei
