// The tools that work on one database beside the screen: no terminal is
// touched, the database's lock is held while they work, what they find goes
// to standard output and the reason of a failure to standard error.
//
//   kartei --check C:NAME    every fault of the .HDR, .INX and .DTA, one a line;
//                            exit 0 when there is none, 1 otherwise
//   kartei --repair C:NAME   rebuilds the index from the data records, keeps the
//                            old one as NAME.BAK, then checks again
#pragma once

#include <functional>
#include <iosfwd>

#include "app/program_state.h"
#include "platform/options.h"

namespace kartei {

// Runs `tool` on a ProgramState whose platform has the command line's
// drives and no keyboard, with baseName set to the database (refused with
// status 2 unless it is a base name such as C:STOCK). The tool's result is
// the exit status; a failure is written as "kartei: message" (and its
// detail) on standard error and gives status 1.
int runDatabaseTool(const CommandLine& commandLine, const std::function<int(ProgramState&)>& tool);

// The tools, for runDatabaseTool.
int checkTool(ProgramState& state, std::ostream& out);
int repairTool(ProgramState& state, std::ostream& out);

}  // namespace kartei
