#include "console/printer_device.h"

#include <algorithm>
#include <string_view>

namespace kartei {
namespace {
constexpr char kCarriageReturn = 13;
constexpr char kFormFeed = 12;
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
  for (;;) {
    // The bytes that putChar does more with than send them.
    const auto special = static_cast<std::size_t>(
        std::find_if(text.begin(), text.end(),
                     [](char c) { return c == kCarriageReturn || c == kFormFeed; }) -
        text.begin());
    const std::string_view run = text.substr(0, special);
    port_.send(run);
    column_ += static_cast<int>(std::count_if(run.begin(), run.end(), [](char c) {
      return static_cast<std::uint8_t>(c) >= kFirstPrintable;
    }));
    if (special == text.size()) return;
    putChar(static_cast<std::uint8_t>(text[special]));
    text.remove_prefix(special + 1);
  }
}

void PrinterDevice::lineEnd() { putChar(static_cast<std::uint8_t>(kCarriageReturn)); }

void PrinterDevice::close() { port_.close(); }

}  // namespace kartei
