// The printer targets that print a job as sheets (a PDF file, a CUPS queue)
// need cairo, pango, fontconfig and CUPS: some seventy shared libraries,
// whose loading takes longer than most whole commands. So they live in a
// module of their own, kartei-print.so, loaded the first time such a target
// is opened (openPdfTarget, openCupsTarget): beside the program, as in the
// build tree, or in ../lib/kartei from it, as installed. Every other run of
// the programs never loads them.
//
// The module takes what it needs of the rest of the platform (failures,
// signals, glyphs) from the program that loads it, which lends it those
// functions alone (printing_module.exports); it gives out one function,
// karteiPrintingModule, and keeps all else to itself. Its C++ library is
// its own: a failure it raises is made and caught by the program's, and
// passes the module's frames by the unwinder both share.
#pragma once

#include <memory>
#include <string>

#include "platform/printer_targets.h"

namespace kartei {

// What the module hands over: its ways of opening a target, as declared in
// printer_targets.h.
struct PrintingModule {
  std::unique_ptr<PrinterTarget> (*openPdf)(const std::string& path,
                                            const PrinterSettings& settings);
  std::unique_ptr<PrinterTarget> (*openCups)(const std::string& queue,
                                             const PrinterSettings& settings);
};

inline constexpr const char* kPrintingModuleFile = "kartei-print.so";
inline constexpr const char* kPrintingModuleEntry = "karteiPrintingModule";

}  // namespace kartei

extern "C" const kartei::PrintingModule* karteiPrintingModule();
