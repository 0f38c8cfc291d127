/*
 * Asks where the report goes and sets up that device's state before handing back the channel. The
 * format must be settled first: columnCounter picks the print mode, and multiLine decides whether
 * a title is asked and named in the print job.
 */
#include "reports/destination.h"

#include <string>

#include "console/line_editor.h"

namespace kartei {
namespace {

constexpr int kPrinterPageLength = 58;
constexpr int kScreenPageLength = 23;
constexpr int kNormalPrintColumns = 80;
constexpr int kTitleRow = 24;
constexpr std::string_view kTitleLabel = "Title of Report:";

void askTitle(ProgramState& state) {
  state.screen.moveTo(kTitleRow, 1);
  state.screen.putText(kTitleLabel);
  // The title takes every letter that a record value takes.
  setInputRule(state, kValueCharacters, upTo(39));
  state.reportTitle = askQuestion(state, "");
  state.screen.moveTo(kTitleRow, 1);
  state.screen.putText(std::string(kTitleLabel.size(), ' '));
}

}  // namespace

ReportChannel chooseDestination(ProgramState& state) {
  setInputRule(state, "PPppSSss", exactly(1), Case::upper);
  if (askQuestion(state, "List on Printer or Screen (P or S):") != "P") {
    state.reportDevice = kScreenDevice;
    state.pageLength = kScreenPageLength;
    // No title is asked on this path, so reportTitle keeps whatever it held before.
    return ReportChannel(state.screen);
  }
  state.reportDevice = kPrinterDevice;
  state.pageLength = kPrinterPageLength;
  ReportChannel channel(state.platform.printer);
  // columnCounter includes the blank after each field: two fields of 40 and 39 characters give 41
  // + 40 = 81, which already selects condensed print.
  channel.device().putText(state.columnCounter <= kNormalPrintColumns ? state.printerNormal
                                                                      : state.printerCondensed);
  if (!state.multiLine) askTitle(state);
  // A print queue lists the job by the database and the report's title.
  state.platform.printer.nameJob(state.multiLine ? state.baseName
                                                 : state.baseName + " " + state.reportTitle);
  return channel;
}

}  // namespace kartei
