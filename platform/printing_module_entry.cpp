// The one function that the printing module gives out (printing_module.h).
#include "platform/printing_module.h"

extern "C" const kartei::PrintingModule* karteiPrintingModule() {
  static const kartei::PrintingModule module{kartei::openPdfTarget, kartei::openCupsTarget};
  return &module;
}
