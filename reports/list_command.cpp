#include "reports/list_command.h"

#include "console/line_editor.h"
#include "reports/destination.h"
#include "reports/report_format.h"
#include "reports/report_output.h"
#include "reports/selection.h"

namespace kartei {

void listCommand(ProgramState& state) {
  state.screen.clear();
  for (int f = 1; f <= state.fieldCount; ++f) state.columnTotal(f) = 0;
  state.columnCounter = 0;
  state.multiLine = false;
  chooseFormat(state);
  ReportChannel channel = chooseDestination(state);
  // With an empty format the device was opened and the mode string sent all the same.
  if (state.entryCount != 0) {
    askSelection(state);
    writeReport(state, channel.device());
  }
  // The report stays on the screen until Enter is pressed.
  if (state.reportDevice == kScreenDevice) waitForEnter(state, "");
  channel.close();
}

}  // namespace kartei
