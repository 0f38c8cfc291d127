// kartei: a menu-driven manager for flat-file databases.
#include "app/run.h"
#include "app/start_up.h"
#include "transfer/transfer_tools.h"

int main(int argc, char** argv) {
  return kartei::runFromCommandLine(
      "kartei", argc, argv, [](kartei::ProgramState& state) { kartei::runProgram(state); },
      kartei::runTransferTool);
}
