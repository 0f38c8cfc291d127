// Running a program of the system on the platform of its command line, and
// how each way of ending it becomes an exit status: 0 after END, 1 after a
// failure report, 2 for a bad command line, 3 when headless keys ran out.
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <span>
#include <string>
#include <vector>

#include "app/program_mode.h"
#include "app/program_state.h"
#include "platform/assembly/options.h"
#include "platform/assembly/platform.h"
#include "platform/ground/failure.h"

namespace kartei {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadCommandLine = 2;
inline constexpr int kExitKeysExhausted = 3;

// Runs `body` over a fresh ProgramState on `platform` and ends it: the files
// closed, the failure reported, the final screen written, the terminal
// restored, and then one line on standard error that says what happened in
// words a user can act on: "`program`: " and the failure's detail, or its
// message where it has none ("kartei: Break").
int runProgramState(const std::string& program, Platform& platform,
                    const std::function<void(ProgramState&)>& body);

// The same on the platform built from the command-line options; a platform
// that cannot be set up gives its line alone (status 1).
int runWithPlatform(const std::string& program, const PlatformOptions& options,
                    const std::function<void(ProgramState&)>& body);

// What a program needs of the place it is started in, looked at before its
// screen is set up: empty when it may run, otherwise why not (a bad command
// line). ixorder needs the hand-off of kartei's SOR command.
using StartCheck = std::function<std::string()>;

// The main of kartei and ixorder: --help and --version answer on standard
// output (status 0), a bad command line gives the usage on standard error
// (status 2), a mode of `modes` chosen on the command line runs (its status);
// otherwise, once `startCheck` has found nothing to refuse (else its reason
// on standard error, status 2), runWithPlatform with `body`.
int runFromCommandLine(const std::string& program, int argc, char** argv,
                       const std::function<void(ProgramState&)>& body,
                       std::span<const ProgramMode> modes, const StartCheck& startCheck = nullptr);

// Every option that `modes` take, the modes' own first, for
// parseCommandLine to collect.
std::vector<ProgramOption> modeOptions(std::span<const ProgramMode> modes);

// The mode that a command line read with modeOptions chooses, if any, and
// what it is given; or the error that refuses the line: two modes ("one
// mode at a time"), or an option that the mode chosen (or the screen, when
// none is) does not take ("--to belongs to --export").
struct ModeChoice {
  const ProgramMode* mode = nullptr;
  ModeCall call;
  std::string error;
};
ModeChoice chooseMode(const std::string& program, const CommandLine& commandLine,
                      std::span<const ProgramMode> modes);

// How many lines a failure takes on standard error.
enum class FailureLines {
  // After a failure report on the screen, which showed the message: one
  // line, the detail, or the message where there is none.
  One,
  // A mode beside the screen, which shows nothing else: the message, then
  // the detail on a line of its own when there is one.
  MessageAndDetail,
};

// A fault of the program itself, an exception that is no Failure, as the
// failure that reports it: "Illegal function call" with the exception's
// text for detail.
Failure programFault(const std::exception& error,
                     std::source_location where = std::source_location::current());

// Writes `failure` on standard error, each line beginning "`program`: ".
void writeFailure(const std::string& program, const Failure& failure, FailureLines lines);

}  // namespace kartei
