#include "search/find_command.h"

namespace kartei {

// Not built yet: the menu answers FIN as it answers a word that is no command.
void findCommand(ProgramState& state) { state.screen.beep(); }

}  // namespace kartei
