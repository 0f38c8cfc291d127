// The command menu, and the two commands that end a run: SOR and END.
#pragma once

#include "app/program_state.h"

namespace kartei {

// Programs F1 to F10 to type the command words and Enter, as they do while
// a database is open.
void programCommandKeys(ProgramState& state);

// Shows the menu, asks "Your Command:" and runs the command named; an answer
// that is no command beeps. Returns when the command has returned.
void commandMenu(ProgramState& state);

// SOR: closes the files, writes CHAIN.EZ and passes control to ixorder;
// returns only by a failure.
void sortCommand(ProgramState& state);

// END: "Quit?"; on Y the files are closed and the state is marked ended.
void endCommand(ProgramState& state);

}  // namespace kartei
