// The printer "LPT1:" as a device over the printer port. It is opened only
// as the report channel, whose line width is unlimited: it never breaks a
// line by itself.
//
// Bytes are sent unchanged, except that every carriage return (13) is
// followed by a line feed (10), so a line end on paper is 13 10. The form
// feed (12) starts a new sheet. The column counts the characters of code 32
// and above sent since the last carriage return; control characters (a
// printer mode string's escape, the form feed) take no column.
//
// The port holds what is sent until it is flushed: here at each form feed
// (a page's end), by the console before it waits for a key (a pause or a
// question), and at the close (the report's end). A long report thus costs
// a write a page, and a printer that fails is still reported before the
// user is asked anything more.
#pragma once

#include <cstdint>
#include <string>

#include "console/device.h"
#include "platform/printing/printer_port.h"

namespace kartei {

class PrinterDevice : public Device {
 public:
  // Opens the port; a target that cannot be opened raises its failure.
  explicit PrinterDevice(PrinterPort& port);
  // Gives the port's job up if close() was not reached: a failure is then
  // already on its way to the failure report, and must not raise another.
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  int width() const override { return kUnlimitedWidth; }
  int column() const override { return column_; }
  void putChar(std::uint8_t c) override;
  // The bytes between line ends and form feeds go to the port as one run.
  void putText(std::string_view text) override;
  void lineEnd() override;  // 13, and so 10

  // Closes the port; a failure to finish (a print command that fails) raises.
  void close();

 private:
  PrinterPort& port_;
  int column_ = 1;
};

}  // namespace kartei
