/*
 * Runs dialogues on the fixture's program state and loads test layouts into it, numbering the
 * fields from 1.
 */
#include "tests/records/state_dialogue.h"

namespace kartei::testing {

Ending ProgramStateTest::run(const std::function<void(ProgramState&)>& dialogue) {
  const Ending ending = runToEnd([&] { dialogue(state()); });
  // A normal return becomes Ended if the state's ended flag is set; other endings pass unchanged.
  return ending == Ending::Returned && state().ended ? Ending::Ended : ending;
}

void ProgramStateTest::setLayout(const TestLayout& fields) {
  ProgramState& s = state();
  s.fieldCount = static_cast<int>(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f)
    s.setField(static_cast<int>(f) + 1, fields[f].name, fields[f].length);
}

}  // namespace kartei::testing
