// The layout display (LAY, and the confirmation of a new layout) and the
// renaming of fields (NAM).
#pragma once

#include <string>
#include <string_view>

#include "app/program_state.h"

namespace kartei {

// Clears the screen, shows "THE RECORD LAYOUT" and every field name at its
// place with its length ("###") beside it, and asks `question` (or waits
// for Enter when it is empty) under the rule " z", 12; upper-casing stays as
// the caller set it. Returns the answer.
std::string showLayout(ProgramState& state, std::string_view question);

// LAY: the layout, then Enter.
void layoutCommand(ProgramState& state);

// NAM: renames fields by their exact names; the .HDR is rewritten once, when
// the user leaves with an empty answer.
void renameCommand(ProgramState& state);

}  // namespace kartei
