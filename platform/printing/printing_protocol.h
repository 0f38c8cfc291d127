// What kartei and kartei-print, the program that prints a job as sheets
// (print/), say to each other. kartei starts it for a job whose target is a
// PDF file or a CUPS queue:
//
//   kartei-print --protocol 1 --paper a4 --timeout-ms 30000
//                (--pdf report.pdf | --cups QUEUE) (--check | --title "C:STOCK SALES LIST")
//
// --pdf FILE.pdf is a PDF file, --cups QUEUE a CUPS queue ("" for the
// default destination); --protocol comes first.
//
// --check opens the target as a job would (the font looked up, the PDF's
// directory given a file, the CUPS queue asked for) and prints nothing:
// kartei runs it when the port opens, so that a target that cannot be
// printed to fails before the report asks anything. --title prints: the
// printer stream comes whole on standard input, and at its end the sheets
// go to the target. Standard output is not used. A run that is not done
// within the time-out ends with kDeviceTimeout, and one that is sent
// SIGINT, SIGTERM or SIGHUP with kBreak, both at once.
//
// It ends with one of the statuses below; any but kPrinted comes with one
// line on standard error that says what went wrong and where ("printer:
// CUPS: no queue OFFICE"), which kartei shows as the failure's detail. A
// helper that ends otherwise (killed, crashed) is a "Device Fault" too.
//
// A helper that is asked for another protocol than its own refuses with
// kBadRequest and names both versions; kartei and kartei-print of one build
// always agree.
#pragma once

#include <array>
#include <utility>

#include "platform/ground/failure.h"

namespace kartei::printing {

inline constexpr int kProtocolVersion = 1;
inline constexpr const char* kHelperName = "kartei-print";

// The exit statuses: values both sides rely on, never renumbered.
inline constexpr int kPrinted = 0;
inline constexpr int kDeviceFault = 1;
inline constexpr int kBadRequest = 2;  // a bad command line or another protocol
inline constexpr int kDeviceTimeout = 3;
inline constexpr int kBreak = 4;
inline constexpr int kDeviceIOError = 5;
inline constexpr int kOutOfPaper = 6;

// The failures that have a status of their own; every other is kDeviceFault.
inline constexpr std::array<std::pair<int, FailureKind>, 4> kFailureStatuses = {{
    {kDeviceTimeout, FailureKind::DeviceTimeout},
    {kBreak, FailureKind::Break},
    {kDeviceIOError, FailureKind::DeviceIOError},
    {kOutOfPaper, FailureKind::OutOfPaper},
}};

// The status that kartei-print ends with for a failure of `kind`.
constexpr int statusOfFailure(FailureKind kind) {
  for (const auto& [status, failure] : kFailureStatuses)
    if (failure == kind) return status;
  return kDeviceFault;
}

// True for the statuses of a failure above: those that come with a line.
constexpr bool isFailureStatus(int status) {
  return status >= kDeviceFault && status <= kOutOfPaper;
}

// The failure that kartei reports for a failure status.
constexpr FailureKind failureOfStatus(int status) {
  for (const auto& [known, failure] : kFailureStatuses)
    if (known == status) return failure;
  return FailureKind::DeviceFault;
}

}  // namespace kartei::printing
