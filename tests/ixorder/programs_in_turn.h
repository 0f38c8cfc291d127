// Dialogue tests of kartei and the sort program in one run: each hand-over
// of SOR starts ixorder on a fresh program state, and its hand-back kartei,
// as the exec of the programs does.
#pragma once

#include "tests/app/program_dialogue.h"

namespace kartei::testing {

class ProgramsInTurnTest : public DialogueTest {
 protected:
  explicit ProgramsInTurnTest(DiskKind kind = DiskKind::InMemory) : DialogueTest(kind) {}

  // Runs the whole program and, in turn, the programs it hands over to.
  Ending runProgramsInTurn();
};

}  // namespace kartei::testing
