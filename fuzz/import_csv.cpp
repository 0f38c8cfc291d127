// Importing a CSV file (kartei --import) over any bytes: the input's first
// part (see splitParts) is the .HDR of the database, the second the CSV
// text. Without a .HDR the import defines the database from the file. An
// import that refuses nothing leaves a database without a fault.
#include <cstdio>

#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/failure.h"
#include "records/index_scan.h"
#include "transfer/import_csv.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = fuzzing::splitParts(fuzzing::inputBytes(data, size), 2);
  fuzzing::ScratchPlatform platform;
  const bool define = parts[0].empty();
  if (!define) platform.writeFile("DB.HDR", parts[0]);
  ProgramState& state = platform.state();
  state.baseName = "C:DB";
  try {
    const ImportOutcome outcome = importCsv(state, parts[1], define, [](std::size_t, std::size_t) {});
    if (!outcome.refusals.empty()) return 0;
    const std::vector<std::string> faults = databaseFaults(state);
    for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
    fuzzing::expect(faults.empty(), "an import that refuses nothing leaves a sound database");
  } catch (const Failure&) {
  }
  return 0;
}
