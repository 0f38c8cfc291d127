// Where a report goes: the screen or the printer, the printer's mode and
// the report's title.
#pragma once

#include <memory>

#include "app/program_state.h"
#include "console/printer_device.h"

namespace kartei {

// The report channel of one LIS command: the screen device, or the printer
// device opened on "LPT1:". The printer is closed by close(), or by the
// channel's end when a failure cuts the command short.
class ReportChannel {
 public:
  explicit ReportChannel(Screen& screen) : device_(&screen) {}
  explicit ReportChannel(PrinterPort& port)
      : printer_(std::make_unique<PrinterDevice>(port)), device_(printer_.get()) {}

  Device& device() { return *device_; }
  void close() {
    if (printer_) printer_->close();
  }

 private:
  std::unique_ptr<PrinterDevice> printer_;
  Device* device_;
};

// Asks "List on Printer or Screen (P or S):", sets reportDevice and
// pageLength (58 printer, 23 screen) and opens the channel. On the printer
// it sends printerNormal for a format line of up to 80 columns, otherwise
// printerCondensed, and for a single-line format asks reportTitle under
// "Title of Report:" on row 24. Opening the printer raises its failure.
ReportChannel chooseDestination(ProgramState& state);

}  // namespace kartei
