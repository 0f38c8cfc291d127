// kartei: a menu-driven manager for flat-file databases.
#include "app/run.h"
#include "app/start_up.h"

int main(int argc, char** argv) {
  return kartei::runFromCommandLine("kartei", argc, argv,
                                    [](kartei::ProgramState& state) { kartei::runProgram(state); });
}
