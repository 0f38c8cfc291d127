// ixorder: the sort program that kartei's SOR command hands the open
// database to.
#include "app/run.h"
#include "ixorder/sort_program.h"

int main(int argc, char** argv) {
  return kartei::runFromCommandLine(
      "ixorder", argc, argv, [](kartei::ProgramState& state) { kartei::runSortProgram(state); },
      nullptr, kartei::sortStartRefusal);
}
