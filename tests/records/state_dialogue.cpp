#include "tests/records/state_dialogue.h"

namespace kartei::testing {

Ending ProgramStateTest::run(const std::function<void(ProgramState&)>& dialogue) {
  bool ended = false;
  const Ending ending = runToEnd([&] {
    try {
      dialogue(state());
    } catch (const ProgramEnded&) {
      ended = true;
    }
  });
  return ended ? Ending::Ended : ending;
}

void ProgramStateTest::setLayout(const TestLayout& fields) {
  ProgramState& s = state();
  s.fieldCount = static_cast<int>(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f)
    s.setField(static_cast<int>(f) + 1, fields[f].name, fields[f].length);
}

}  // namespace kartei::testing
