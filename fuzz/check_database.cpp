// The check and the repair of a database (kartei --check, --repair) over
// any .HDR, .INX and .DTA bytes (the input's three parts, see writeDatabase).
// A repaired database opens: the scan at open finds no fault in its index.
#include "app/database.h"
#include "app/database_modes.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/ground/failure.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchPlatform platform;
  platform.writeDatabase(fuzzing::inputBytes(data, size));
  ProgramState& state = platform.state();
  MessageWriter report;
  try {
    if (checkJob(state, report) == 0) return 0;
    state.closeAllFiles();
    repairJob(state, report);
  } catch (const Failure&) {
    return 0;
  }
  state.closeAllFiles();
  try {
    openDatabase(state);
  } catch (const Failure& failure) {
    fuzzing::expect(failure.kind() != FailureKind::DamagedDatabase, "a repaired database opens");
  }
  return 0;
}
