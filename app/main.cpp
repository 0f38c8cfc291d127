// kartei: a menu-driven manager for flat-file databases.
#include "app/database_modes.h"
#include "app/run.h"
#include "app/start_up.h"
#include "transfer/transfer_modes.h"

int main(int argc, char** argv) {
  // The modes beside the screen, in the order --help shows them
  // (kKarteiModeOptions, app/kartei_modes.h).
  const kartei::ProgramMode modes[] = {kartei::kCheckMode, kartei::kRepairMode, kartei::kExportMode,
                                       kartei::kImportMode, kartei::kAlterMode};
  return kartei::runFromCommandLine(
      "kartei", argc, argv, [](kartei::ProgramState& state) { kartei::runProgram(state); }, modes);
}
