#include "console/printer_device.h"

#include <string>

#include "platform/failure.h"

namespace kartei {
namespace {
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kFirstPrintable = 32;
}  // namespace

PrinterDevice::PrinterDevice(PrinterPort& port) : port_(port) { port_.open(); }

PrinterDevice::~PrinterDevice() {
  if (!port_.isOpen()) return;
  try {
    port_.close();
  } catch (const Failure&) {
    // The failure that left the report unfinished is the one reported.
  }
}

void PrinterDevice::putChar(std::uint8_t c) {
  if (c == kCarriageReturn) {
    port_.send("\r\n");
    column_ = 1;
    return;
  }
  port_.send(std::string(1, static_cast<char>(c)));
  if (c >= kFirstPrintable) ++column_;
}

void PrinterDevice::lineEnd() { putChar(kCarriageReturn); }

void PrinterDevice::close() { port_.close(); }

}  // namespace kartei
