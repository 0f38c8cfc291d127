// LIS: reports of the open database on the screen or the printer.
#pragma once

#include "app/program_state.h"

namespace kartei {

void listCommand(ProgramState& state);

}  // namespace kartei
