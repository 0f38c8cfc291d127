#include "app/printer_control.h"

#include <string>

#include "console/numbers.h"
#include "console/text_file.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

enum class PrinterMode { None, Normal, Condensed };

// Applies one item of PRT.CTL; false when the item ends the reading.
bool applyPrinterItem(ProgramState& state, const std::string& item, PrinterMode& mode) {
  if (item == "/40") {
    state.screenWidth = 40;
  } else if (item == "/80") {
    mode = PrinterMode::Normal;
  } else if (item == "/132") {
    mode = PrinterMode::Condensed;
  } else {
    int code = roundToInteger(readNumber(item));
    if (code < 0 || code > 255) return false;
    if (mode == PrinterMode::Normal) state.printerNormal += static_cast<char>(code);
    if (mode == PrinterMode::Condensed) state.printerCondensed += static_cast<char>(code);
  }
  return true;
}

}  // namespace

void readPrinterControl(ProgramState& state) {
  state.printerNormal = "\x12";
  state.printerCondensed = "\x0F";
  try {
    // Missing is the usual case: looked for first, no failure is raised for it.
    if (!state.platform.disk.exists(kPrinterControlFile)) return;
    TextFileReader file(state.platform.disk, kPrinterControlFile);
    state.printerNormal.clear();
    state.printerCondensed.clear();
    PrinterMode mode = PrinterMode::None;
    while (!file.atEndOfText())
      if (!applyPrinterItem(state, file.readText(), mode)) break;
  } catch (const Failure& failure) {
    // Reading stops; what was read so far stands.
    if (!isMissingOrUnreadable(failure)) throw;
  }
}

}  // namespace kartei
