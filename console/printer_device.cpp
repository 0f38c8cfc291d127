#include "console/printer_device.h"

#include <string_view>

#include "platform/ground/ascii.h"

namespace kartei {
namespace {
constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

PrinterDevice::PrinterDevice(PrinterPort& port) : port_(port) { port_.open(); }

PrinterDevice::~PrinterDevice() { port_.abandon(); }

void PrinterDevice::putChar(std::uint8_t c) {
  const char byte = static_cast<char>(c);
  if (byte == kCarriageReturn) {
    port_.send(kLineEnd);
    column_ = 1;
    return;
  }
  port_.send(std::string_view(&byte, 1));
  if (byte == kFormFeed) port_.flush();
  if (c >= kFirstPrintable) ++column_;
}

void PrinterDevice::putText(std::string_view text) {
  // The bytes between those that putChar does more with than send them,
  // and how many of them are printable (counted here, not in the member,
  // so that a report's every byte costs a compare or two).
  std::size_t run = 0;
  int printable = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == kCarriageReturn || byte == kFormFeed) {
      column_ += printable;
      printable = 0;
      port_.send(text.substr(run, i - run));
      putChar(byte);
      run = i + 1;
    } else {
      printable += byte >= kFirstPrintable ? 1 : 0;
    }
  }
  column_ += printable;
  port_.send(text.substr(run));
}

void PrinterDevice::lineEnd() { putChar(static_cast<std::uint8_t>(kCarriageReturn)); }

void PrinterDevice::close() { port_.close(); }

}  // namespace kartei
