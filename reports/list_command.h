// LIS: reports of the open database on the screen or the printer.
#pragma once

#include "app/program_state.h"

namespace kartei {

// Clears the totals, chooses or composes a format, opens the report channel,
// and for a format with entries asks the selection and writes the report. A
// report on the screen stays until Enter is pressed; then the channel is
// closed and the menu follows.
void listCommand(ProgramState& state);

}  // namespace kartei
