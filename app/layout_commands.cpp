/*
 * Shows the layout held in the state, and lets fields be renamed there before the .HDR is
 * rewritten. The display serves LAY, each round of NAM and the confirmation of a new layout.
 */
#include "app/layout_commands.h"

#include "app/layout_file.h"
#include "console/line_editor.h"
#include "console/numbers.h"
#include "records/record_form.h"

namespace kartei {

std::string showLayout(ProgramState& state, std::string_view question) {
  state.screen.clear();
  state.screen.moveTo(1, state.halfWidth - 10);
  state.screen.putText("THE RECORD LAYOUT");
  for (int f = 1; f <= state.fieldCount; ++f)
    if (placeField(state, f)) state.screen.putText(patternThreeDigits(state.fieldLength(f)));
  state.inputRule.allowedPairs = " z";
  state.inputRule.lengthCode = 12;
  if (question.empty()) return askPressEnter(state, "");
  return askQuestion(state, question);
}

void layoutCommand(ProgramState& state) { showLayout(state, ""); }

void renameCommand(ProgramState& state) {
  state.screen.clear();
  for (;;) {
    std::string name = showLayout(state, "Which name to change:");
    // The one way out of the loop; an unknown name beeps and asks again.
    if (name.empty()) break;
    int field = state.fieldNamed(name);
    if (field == 0) {
      state.screen.beep();
      continue;
    }
    setFieldNameRule(state);
    std::string newName = askQuestion(state, "ENTER THE NEW NAME:");
    // The old length is passed back, so the record length stays valid. An empty new name leaves
    // the field as it was.
    if (!newName.empty()) state.setField(field, newName, state.fieldLength(field));
  }
  writeLayoutFile(state);
}

}  // namespace kartei
