// The PRT.CTL reader over any bytes. It never fails: a fault in the file
// ends the reading with what was read so far.
#include "app/printer_control.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchPlatform platform;
  platform.writeFile("PRT.CTL", fuzzing::inputBytes(data, size));
  ProgramState& state = platform.state();
  readPrinterControl(state);
  fuzzing::expect(state.screenWidth == 40 || state.screenWidth == 80, "a width of 40 or 80");
  fuzzing::expect(state.printerNormal.size() < size + 2 && state.printerCondensed.size() < size + 2,
                  "no printer string longer than the file has items");
  return 0;
}
