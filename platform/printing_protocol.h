// What kartei and kartei-print, the program that prints a job as sheets
// (print/), say to each other. kartei starts it for a job whose target is a
// PDF file or a CUPS queue:
//
//   kartei-print --protocol 1 --target report.pdf --paper a4 --timeout-ms 30000
//                (--check | --title "C:STOCK SALES LIST")
//
// --check opens the target as a job would (the font looked up, the PDF's
// directory given a file, the CUPS queue asked for) and prints nothing:
// kartei runs it when the port opens, so that a target that cannot be
// printed to fails before the report asks anything. --title prints: the
// printer stream comes whole on standard input, and at its end the sheets
// go to the target. Standard output is not used.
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

}  // namespace kartei::printing
