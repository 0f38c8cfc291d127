// Opening a database over any .HDR, .INX and .DTA bytes (the input's three
// parts, see writeDatabase): the layout read, the data and index files
// opened, the index scanned (a damaged one refused). The input holds no
// journal, so nothing is rolled back. What the scan counts lies in the index
// as the opening leaves it.
#include "app/database.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchPlatform platform;
  platform.writeDatabase(fuzzing::inputBytes(data, size));
  ProgramState& state = platform.state();
  try {
    openDatabase(state);
  } catch (const Failure&) {
    return 0;
  }
  const RecordFile& index = *state.indexFile;
  const std::uint64_t entries = index.size() / static_cast<std::uint64_t>(index.recordLength());
  fuzzing::expect(state.slotCount >= 0 && static_cast<std::uint64_t>(state.slotCount) <= entries,
                  "the entries counted are in the index file");
  fuzzing::expect(state.firstFreeSlot >= (state.slotCount > 0 ? 1 : 0) &&
                      state.firstFreeSlot <= state.slotCount,
                  "the first free slot is one of the entries, or the last");
  for (int slot = 1; slot < state.firstFreeSlot; ++slot)
    fuzzing::expect(!isFreeEntry(index.read(slot)), "no free entry lies below the first free slot");
  return 0;
}
