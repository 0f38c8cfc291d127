// The sort of the index (ixorder) over any .HDR, .INX and .DTA bytes: the
// first byte of the input chooses the field, the order and the collation
// (byte order, or German where the system has it), the rest holds the three
// files (see splitParts). A sort that succeeds gives back every
// entry unchanged, the free ones after the live ones in their old order,
// then the end record.
#include <algorithm>
#include <string>
#include <vector>

#include "app/database.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "ixorder/sort_index.h"
#include "platform/ground/collation.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"

using namespace kartei;

namespace {

std::vector<std::string> entriesOf(std::string_view bytes, int count, std::size_t length) {
  std::vector<std::string> entries;
  for (int slot = 0; slot < count; ++slot)
    entries.emplace_back(bytes.substr(static_cast<std::size_t>(slot) * length, length));
  return entries;
}

std::vector<std::string> freeOnes(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept), isFreeEntry);
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  static const Collation byteOrder;
  static const Collation german("de_DE.UTF-8");
  fuzzing::ScratchPlatform platform;
  const std::string_view files = fuzzing::inputBytes(data + 1, size - 1);
  platform.writeDatabase(files);
  ProgramState& state = platform.state();
  try {
    ScannedEntries scanned = openDatabase(state, OpenFor::Rewrite);
    const int field = choice / 2 % state.fieldCount + 1;
    sortIndex(state, std::move(scanned), field,
              choice % 2 == 0 ? SortOrder::Ascending : SortOrder::Descending,
              choice >= 0x80 ? german : byteOrder);
  } catch (const Failure&) {
    return 0;
  }
  const auto length = static_cast<std::size_t>(state.indexEntryLength);
  std::vector<std::string> before =
      entriesOf(fuzzing::splitParts(files, 3)[1], state.slotCount, length);
  const std::string written = platform.disk().readAll("C:DB.INX");
  std::vector<std::string> after = entriesOf(written, state.slotCount, length);
  fuzzing::expect(freeOnes(after) == freeOnes(before), "the free entries keep their old order");
  fuzzing::expect(std::is_partitioned(after.begin(), after.end(),
                                      [](const std::string& entry) { return !isFreeEntry(entry); }),
                  "the free entries come after the live ones");
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  fuzzing::expect(after == before, "every entry comes back unchanged");
  fuzzing::expect(written.substr(static_cast<std::size_t>(state.slotCount) * length, length) ==
                      indexEndRecord(state),
                  "the end record follows the entries");
  return 0;
}
