#include "records/record_commands.h"

namespace kartei {

// Not built yet: the menu answers these words as it answers a word that is no command.
void addCommand(ProgramState& state) { state.screen.beep(); }
void displayCommand(ProgramState& state) { state.screen.beep(); }
void modifyCommand(ProgramState& state) { state.screen.beep(); }
void deleteCommand(ProgramState& state) { state.screen.beep(); }

}  // namespace kartei
