/*
 * Follows each hand-over with a run of the named program on a fresh state, any name but ixorder
 * meaning kartei, until a run ends otherwise.
 */
#include "tests/ixorder/programs_in_turn.h"

#include <string>

#include "ixorder/sort_program.h"

namespace kartei::testing {

Ending ProgramsInTurnTest::runProgramsInTurn() {
  Ending ending = runProgram();
  while (ending == Ending::HandedOver) {
    const std::string program = handedOverTo();
    restart();
    ending = program == "ixorder" ? run([](ProgramState& state) { runSortProgram(state); })
                                  : runProgram();
  }
  return ending;
}

}  // namespace kartei::testing
