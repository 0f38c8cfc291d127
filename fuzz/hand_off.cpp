// The CHAIN.EZ readers of both programs over any bytes: what they accept
// names a database by a base name that chooses no other path.
#include "app/hand_off.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/ground/failure.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchPlatform platform;
  platform.writeFile(std::string(kHandOffFile), fuzzing::inputBytes(data, size));
  try {
    const SortRequest request = readSortRequest(platform.disk());
    fuzzing::expect(isBaseName(request.baseName), "the sort program takes only a base name");
  } catch (const Failure&) {
    // The sort program refuses the file and leaves it as it is.
  }
  std::optional<DatabaseLock> lock;
  HandOff handOff;
  try {
    handOff = takeHandOff(platform.disk(), lock);
  } catch (const Failure&) {
    return 0;  // only a failure of the disk itself
  }
  fuzzing::expect(handOff.baseName.empty() ? handOff.number == 0 : isBaseName(handOff.baseName),
                  "a start reopens only a base name");
  fuzzing::expect(!lock || handOff.number < 0, "a lock is taken only for a database to reopen");
  return 0;
}
