// openPdfTarget and openCupsTarget of the programs: they load the printing
// module (printing_module.h) the first time and open its targets.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/failure.h"
#include "platform/printing_module.h"
#include "platform/runtime.h"

namespace kartei {
namespace {

using ModuleEntry = const PrintingModule* (*)();

// The module's table; "Device Fault", naming the module and why, when it
// cannot be loaded (it is looked for again at the next report).
const PrintingModule& loadPrintingModule() {
  const std::filesystem::path directory = ownDirectory();
  std::string reasons;
  for (const std::filesystem::path& path :
       {directory / kPrintingModuleFile, directory / "../lib/kartei" / kPrintingModuleFile}) {
    // RTLD_LOCAL: its libraries serve it alone.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      reasons += std::string(reasons.empty() ? "" : "; ") + dlerror();
      continue;
    }
    // The module stays loaded to the end: its targets and their code live in it.
    if (auto entry = reinterpret_cast<ModuleEntry>(dlsym(handle, kPrintingModuleEntry)))
      return *entry();
    reasons += std::string(reasons.empty() ? "" : "; ") + path.string() + " has no " +
               kPrintingModuleEntry;
  }
  failWithDetail(
      FailureKind::DeviceFault,
      std::string("the printing module ") + kPrintingModuleFile + " cannot be loaded: " + reasons);
}

const PrintingModule& printingModule() {
  static const PrintingModule& module = loadPrintingModule();
  return module;
}

}  // namespace

std::unique_ptr<PrinterTarget> openPdfTarget(const std::string& path,
                                             const PrinterSettings& settings) {
  return printingModule().openPdf(path, settings);
}

std::unique_ptr<PrinterTarget> openCupsTarget(const std::string& queue,
                                              const PrinterSettings& settings) {
  return printingModule().openCups(queue, settings);
}

}  // namespace kartei
