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
  // The bytes between those that putChar does more with than send them go
  // as they are. Printable bytes are most of a report: the loop looks for
  // the few that are not, and counts the columns from them (here, not in
  // the member, so that a report's every byte costs a compare).
  std::size_t run = 0;
  std::size_t unprintable = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= kFirstPrintable) continue;
    if (byte == kCarriageReturn || byte == kFormFeed) {
      column_ += static_cast<int>(i - run - unprintable);
      unprintable = 0;
      port_.send(text.substr(run, i - run));
      putChar(byte);
      run = i + 1;
    } else {
      ++unprintable;
    }
  }
  column_ += static_cast<int>(text.size() - run - unprintable);
  port_.send(text.substr(run));
}

void PrinterDevice::lineEnd() { putChar(static_cast<std::uint8_t>(kCarriageReturn)); }

void PrinterDevice::close() { port_.close(); }

}  // namespace kartei
