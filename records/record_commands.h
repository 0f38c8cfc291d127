// The record commands: ADD, DIS, MOD and DEL, and the record question they share.
#pragma once

#include <string>

#include "app/program_state.h"

namespace kartei {

void addCommand(ProgramState& state);
void displayCommand(ProgramState& state);
void modifyCommand(ProgramState& state);
void deleteCommand(ProgramState& state);

}  // namespace kartei
