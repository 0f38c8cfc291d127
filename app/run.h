// Running a program of the system on the platform of its command line, and
// how each way of ending it becomes an exit status: 0 after END, 1 after a
// failure report, 2 for a bad command line, 3 when headless keys ran out.
#pragma once

#include <functional>
#include <string>

#include "app/program_state.h"
#include "platform/options.h"
#include "platform/platform.h"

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

// Runs the tools that a program's main brings beyond those of the core (the
// export and the import of kartei): the command line of such a tool in,
// its exit status out.
using MoreTools = std::function<int(const CommandLine&)>;

// What a program needs of the place it is started in, looked at before its
// screen is set up: empty when it may run, otherwise why not (a bad command
// line). ixorder needs the hand-off of kartei's SOR command.
using StartCheck = std::function<std::string()>;

// The main of kartei and ixorder: --help and --version answer on standard
// output (status 0), a bad command line gives the usage on standard error
// (status 2), --export and --import go to `moreTools`; otherwise, once
// `startCheck` has found nothing to refuse (else its reason on standard
// error, status 2), runWithPlatform with `body`.
int runFromCommandLine(const std::string& program, int argc, char** argv,
                       const std::function<void(ProgramState&)>& body,
                       const MoreTools& moreTools = nullptr,
                       const StartCheck& startCheck = nullptr);

}  // namespace kartei
