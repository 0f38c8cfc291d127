// The sort of the index (ixorder) over any .HDR, .INX and .DTA bytes: the
// first byte of the input chooses the field, the order and the collation
// (byte order, or German where the system has it), the rest holds the three
// files (see splitParts). A sort that succeeds gives back every
// entry unchanged, the live ones in the order of their values in the data
// records (equal ones in their old order), the free ones after them in
// their old order, then the end record.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/database.h"
#include "console/numbers.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "ixorder/sort_index.h"
#include "platform/ground/collation.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"
#include "records/record_form.h"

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

// What orders a live entry, found the plain way: its data record read
// alone (zeros past the end of the file), the field's value as a number
// (none when too large to read) or as the collation's key.
struct OrderKey {
  std::optional<double> number;
  std::string text;
};

OrderKey orderKeyOf(const ProgramState& state, std::string_view data, std::string_view entry,
                    int field, const Collation& collation) {
  const auto recordBytes = static_cast<std::size_t>(state.recordLength) + 1;
  const std::size_t start = static_cast<std::size_t>(entryDataRecord(entry) - 1) * recordBytes;
  std::string record(recordBytes, '\0');
  if (start < data.size()) data.substr(start, recordBytes).copy(record.data(), recordBytes);
  const std::string_view value = fieldInRecord(state, record, field);
  OrderKey key;
  if (state.isNumericField(field))
    key.number = readNumberInRange(value);
  else
    collation.appendKey(key.text, value);
  return key;
}

// Below 0 when `a` comes first in ascending order, 0 for keys alike. A
// number too large to read comes after every other in either order:
// nothing when one of the two is such a number and the other is not.
std::optional<int> compareAscending(const OrderKey& a, const OrderKey& b, bool numeric) {
  if (!numeric) return a.text.compare(b.text);
  if (!a.number || !b.number) {
    if (a.number.has_value() != b.number.has_value()) return std::nullopt;
    return 0;
  }
  return *a.number < *b.number ? -1 : *b.number < *a.number ? 1 : 0;
}

// Checks that each live entry of `after` follows the one before it as the
// order asks, and that keys alike keep the order of `before`.
void expectOrdered(const ProgramState& state, const std::vector<std::string>& before,
                   const std::vector<std::string>& after, int field, bool ascending,
                   const Collation& collation) {
  std::map<std::string, std::size_t> oldPlace;
  for (std::size_t i = 0; i < before.size(); ++i) oldPlace[before[i]] = i;
  const std::string data = state.platform.disk.readAll("C:DB.DTA");
  const bool numeric = state.isNumericField(field);
  std::optional<OrderKey> previous;
  for (std::size_t i = 0; i < after.size() && !isFreeEntry(after[i]); ++i) {
    const OrderKey key = orderKeyOf(state, data, after[i], field, collation);
    if (previous) {
      const std::optional<int> order = compareAscending(*previous, key, numeric);
      if (!order) {
        fuzzing::expect(previous->number.has_value(), "values too large to read come last");
      } else {
        fuzzing::expect(ascending ? *order <= 0 : *order >= 0,
                        "the live entries come in the order of their values");
        if (*order == 0)
          fuzzing::expect(oldPlace[after[i - 1]] < oldPlace[after[i]],
                          "entries of values alike keep their old order");
      }
    }
    previous = key;
  }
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
  const Collation& collation = choice >= 0x80 ? german : byteOrder;
  int field = 0;
  try {
    ScannedEntries scanned = openDatabase(state, OpenFor::Rewrite);
    field = choice / 2 % state.fieldCount + 1;
    sortIndex(state, std::move(scanned), field,
              choice % 2 == 0 ? SortOrder::Ascending : SortOrder::Descending, collation);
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
  expectOrdered(state, before, after, field, choice % 2 == 0, collation);
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  fuzzing::expect(after == before, "every entry comes back unchanged");
  fuzzing::expect(written.substr(static_cast<std::size_t>(state.slotCount) * length, length) ==
                      indexEndRecord(state),
                  "the end record follows the entries");
  return 0;
}
