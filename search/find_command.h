// FIN: finding records by the contents of one field.
#pragma once

#include "app/program_state.h"

namespace kartei {

void findCommand(ProgramState& state);

}  // namespace kartei
