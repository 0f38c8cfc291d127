// ixorder: the sort program that kartei's SOR command hands the open
// database to.
#include <array>
#include <cstddef>

#include "app/kartei_modes.h"
#include "app/program_mode.h"
#include "app/run.h"
#include "ixorder/sort_program.h"

namespace {

int refuseKarteiMode(const kartei::ModeCall& call) {
  return kartei::refuseCommandLine(call.program, "the modes are kartei's");
}

// The sort program has no mode beside the screen: kartei's are refused by
// name, so that one given to the wrong program says whose it is.
constexpr auto refusedKarteiModes() {
  std::array<kartei::ProgramMode, kartei::kKarteiModeOptions.size()> modes{};
  for (std::size_t i = 0; i < modes.size(); ++i)
    modes[i] = {kartei::kKarteiModeOptions[i], {}, {}, {}, refuseKarteiMode};
  return modes;
}

constexpr auto kModes = refusedKarteiModes();

}  // namespace

int main(int argc, char** argv) {
  return kartei::runFromCommandLine(
      "ixorder", argc, argv, [](kartei::ProgramState& state) { kartei::runSortProgram(state); },
      kModes, kartei::sortStartRefusal);
}
