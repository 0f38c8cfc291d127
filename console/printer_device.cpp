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
    sendPending();
    port_.close();
  } catch (const Failure&) {
    // The failure that left the report unfinished is the one reported.
  }
}

void PrinterDevice::putChar(std::uint8_t c) {
  pending_ += static_cast<char>(c);
  if (c == kCarriageReturn) {
    pending_ += '\n';
    column_ = 1;
    sendPending();
  } else if (c >= kFirstPrintable) {
    ++column_;
  }
}

void PrinterDevice::sendPending() {
  if (pending_.empty()) return;
  port_.send(pending_);
  pending_.clear();
}

void PrinterDevice::lineEnd() { putChar(kCarriageReturn); }

void PrinterDevice::close() {
  sendPending();
  port_.close();
}

}  // namespace kartei
