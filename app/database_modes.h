// The modes that work on one database beside the screen: no terminal is
// touched, the database's lock is held while they work, what they find goes
// to standard output and the reason of a failure to standard error.
//
//   kartei --check C:NAME    every fault of the .HDR, .INX and .DTA, one a line;
//                            exit 0 when there is none, 1 otherwise
//   kartei --repair C:NAME   rebuilds the index from the data records, keeps the
//                            old one as NAME.BAK, then checks again
#pragma once

#include <functional>
#include <string_view>

#include "app/program_mode.h"
#include "app/program_state.h"
#include "platform/ground/standard_streams.h"

namespace kartei {

// What a mode does on its database: its reports go to `out` (standard
// output), its reasons to `err` (standard error); the result is its exit
// status.
using DatabaseJob = std::function<int(ProgramState& state, MessageWriter& out, MessageWriter& err)>;

// Runs `job` on a ProgramState whose platform has the call's drives and
// no keyboard, with baseName set to the database (refused with status 2
// unless it is a base name such as C:STOCK). A failure is written as
// "kartei: message" and its detail on standard error
// (FailureLines::MessageAndDetail) and gives status 1.
int runDatabaseJob(const ModeCall& call, const DatabaseJob& job);

// Ends a job on a database that does not exist (its .HDR is not there, or
// holds no bytes: isDefined) with the one line that every mode gives for
// it, `more` after it:
//   kartei: C:NOPE is no database: there is no C:NOPE.HDR
//   kartei: C:NOPE is no database: C:NOPE.HDR holds no layout
void refuseMissingDatabase(const ProgramState& state, std::string_view more = {});
[[noreturn]] void failMissingDatabase(const ProgramState& state, std::string_view more = {});

// The jobs of the modes, each in the file of its mode: what they find goes
// to `out`.
int checkJob(ProgramState& state, MessageWriter& out);
int repairJob(ProgramState& state, MessageWriter& out);

// The modes --check and --repair, for a program's table.
extern const ProgramMode kCheckMode;
extern const ProgramMode kRepairMode;

}  // namespace kartei
