#include "reports/list_command.h"

namespace kartei {

// Not built yet: the menu answers LIS as it answers a word that is no command.
void listCommand(ProgramState& state) { state.screen.beep(); }

}  // namespace kartei
