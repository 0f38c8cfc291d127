// Start-up and the main loop.
#pragma once

#include "app/program_state.h"

namespace kartei {

// Clears the screen, reads PRT.CTL, sets the screen, reads and deletes
// CHAIN.EZ, and either reopens the database it names (after the sort
// program) or shows the banner and lets the user choose one. Returns when a
// database is open.
void startUp(ProgramState& state);

// Writes the banner lines, each centred on halfWidth.
void showBanner(ProgramState& state);

// startUp, then the command menu until END. Otherwise leaves by an
// exception: a Failure, or the hand-over to the sort program.
void runProgram(ProgramState& state);

}  // namespace kartei
