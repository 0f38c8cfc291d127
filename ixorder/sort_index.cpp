#include "ixorder/sort_index.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/numbers.h"
#include "console/record_file.h"
#include "platform/files/database_files.h"
#include "records/index_files.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr int kProgressRow = 24;
constexpr int kProgressStep = 250;

std::size_t at(int n) { return static_cast<std::size_t>(n); }

// The index as read: its entries byte for byte, the values of the sort
// field in their data records (each the field's length, one per slot, back
// to back, so that ten thousand of them take little room), and the slots
// (from 0) of the live entries and of the free ones, both in slot order.
struct IndexEntries {
  explicit IndexEntries(ScannedEntries read) : scanned(std::move(read)) {}

  ScannedEntries scanned;
  std::size_t textLength = 0;
  Bytes texts;
  // For a numeric field, its values by slot: nothing for one too large to read.
  std::vector<std::optional<double>> numbers;
  std::vector<int> live;
  std::vector<int> free;

  std::string_view text(int slot) const {
    return std::string_view(texts).substr(at(slot) * textLength, textLength);
  }
};

std::string indexFileName(const ProgramState& state) {
  return databaseFileName(state.baseName, DatabaseFile::index);
}

void showProgress(ProgramState& state, int done, int total) {
  state.screen.moveTo(kProgressRow, 1);
  state.screen.putText("Read " + std::to_string(done) + " of " + std::to_string(total) +
                       " entries");
  // Nothing waits for a key while the entries are read, so the line is shown here.
  state.platform.display.show(state.cells);
}

// Notes the value of the sort field of a live entry's data record.
void addLiveEntry(ProgramState& state, RecordPass& data, IndexEntries& entries, int slot,
                  int field) {
  const std::string_view value =
      fieldInRecord(state, data.view(entryDataRecord(entries.scanned[at(slot)])), field);
  entries.texts.replace(at(slot) * entries.textLength, value.size(), value);
  if (state.isNumericField(field)) entries.numbers[at(slot)] = readNumberInRange(value);
  entries.live.push_back(slot);
}

IndexEntries readEntries(ProgramState& state, ScannedEntries scanned, int field) {
  IndexEntries entries(std::move(scanned));
  entries.textLength = at(state.fieldLength(field));
  entries.texts.assign(at(state.slotCount) * entries.textLength, ' ');
  if (state.isNumericField(field)) entries.numbers.assign(at(state.slotCount), 0.0);
  RecordPass data(*state.dataFile);
  for (int slot = 0; slot < state.slotCount; ++slot) {
    if (isFreeEntry(entries.scanned[at(slot)]))
      entries.free.push_back(slot);
    else
      addLiveEntry(state, data, entries, slot, field);
    if ((slot + 1) % kProgressStep == 0 || slot + 1 == state.slotCount)
      showProgress(state, slot + 1, state.slotCount);
  }
  state.closeAllFiles();
  return entries;
}

// The first 16 bytes of a sort key (zeros past its end) as two numbers
// whose order is that of the bytes as unsigned char: most comparisons of
// keys end in them, without a call that compares bytes.
struct TextKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  friend auto operator<=>(const TextKey&, const TextKey&) = default;
};
constexpr std::size_t kKeyBytes = 2 * sizeof(std::uint64_t);

TextKey keyOf(std::string_view text) {
  TextKey key;
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    std::uint64_t& half = i < sizeof(std::uint64_t) ? key.high : key.low;
    half = half << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return key;
}

// The sort keys of the live entries' texts (Collation::appendKey), made
// once for each entry rather than at every comparison, back to back; and
// by slot, each one whole.
struct SortKeys {
  std::string bytes;
  std::vector<std::string_view> whole;

  SortKeys(const IndexEntries& entries, const Collation& collation)
      : whole(entries.scanned.size()) {
    std::vector<std::size_t> ends(entries.scanned.size());
    for (int slot : entries.live) {
      collation.appendKey(bytes, entries.text(slot));
      ends[at(slot)] = bytes.size();
    }
    std::size_t start = 0;
    for (int slot : entries.live) {
      whole[at(slot)] = std::string_view(bytes).substr(start, ends[at(slot)] - start);
      start = ends[at(slot)];
    }
  }
};

// A live entry's slot beside the first 16 bytes of its sort key, sorted
// together so that most comparisons read nothing elsewhere.
struct KeyedSlot {
  TextKey key;
  int slot;
};

// Orders the run [first, last) of slots alike in their first 16 bytes by
// the rest of their keys, equal keys in slot order (the order the run is
// in). A sort field holds few distinct values as often as not (a city, a
// state): a run of one key throughout is told by one pass and kept.
void orderByWholeKeys(std::vector<KeyedSlot>::iterator first, std::vector<KeyedSlot>::iterator last,
                      const SortKeys& keys, bool ascending) {
  auto whole = [&keys](const KeyedSlot& keyed) { return keys.whole[at(keyed.slot)]; };
  const std::string_view head = whole(*first);
  if (std::all_of(first, last, [&](const KeyedSlot& keyed) { return whole(keyed) == head; }))
    return;
  // Keys compare their bytes as unsigned char.
  std::sort(first, last, [&](const KeyedSlot& a, const KeyedSlot& b) {
    const int rest = whole(a).compare(whole(b));
    if (rest != 0) return ascending == (rest < 0);
    return a.slot < b.slot;
  });
}

// Orders the live entries by their texts, equal texts in slot order (the
// order they are in): by the first 16 bytes of their keys and the slot,
// then each run alike in those bytes by the rest.
void orderTexts(IndexEntries& entries, SortOrder order, const Collation& collation) {
  const SortKeys keys(entries, collation);
  std::vector<KeyedSlot> keyed;
  keyed.reserve(entries.live.size());
  for (int slot : entries.live) keyed.push_back({keyOf(keys.whole[at(slot)]), slot});
  const bool ascending = order == SortOrder::Ascending;
  std::sort(keyed.begin(), keyed.end(), [ascending](const KeyedSlot& a, const KeyedSlot& b) {
    if (a.key != b.key) return ascending == (a.key < b.key);
    return a.slot < b.slot;
  });
  for (auto run = keyed.begin(); run != keyed.end();) {
    const auto end =
        std::find_if(run, keyed.end(), [&run](const KeyedSlot& k) { return k.key != run->key; });
    if (end - run > 1) orderByWholeKeys(run, end, keys, ascending);
    run = end;
  }
  for (std::size_t i = 0; i < keyed.size(); ++i) entries.live[i] = keyed[i].slot;
}

void orderEntries(IndexEntries& entries, bool numeric, SortOrder order,
                  const Collation& collation) {
  if (!numeric) return orderTexts(entries, order, collation);
  std::vector<int>& live = entries.live;
  // Numeric values too large to read go after all the others in either
  // order, keeping their old order among themselves.
  const auto sorted = std::stable_partition(
      live.begin(), live.end(), [&entries](int slot) { return entries.numbers[at(slot)]; });
  auto before = [&entries](int a, int b) {
    return *entries.numbers[at(a)] < *entries.numbers[at(b)];
  };
  if (order == SortOrder::Ascending)
    std::stable_sort(live.begin(), sorted, before);
  else
    std::stable_sort(live.begin(), sorted, [&before](int a, int b) { return before(b, a); });
}

void writeIndex(const ProgramState& state, const IndexEntries& entries) {
  Bytes bytes;
  bytes.reserve(at(state.slotCount + 1) * at(state.indexEntryLength) + kBlockSize);
  for (int slot : entries.live) bytes += entries.scanned[at(slot)];
  for (int slot : entries.free) bytes += entries.scanned[at(slot)];
  bytes += indexEndRecord(state);
  // The file keeps the whole blocks of a record file, the rest zeros.
  bytes.resize(static_cast<std::size_t>(wholeBlocks(bytes.size())), '\0');
  state.platform.disk.replaceWhole(indexFileName(state), bytes);
}

}  // namespace

void sortIndex(ProgramState& state, ScannedEntries scanned, int field, SortOrder order,
               const Collation& collation) {
  IndexEntries entries = readEntries(state, std::move(scanned), field);
  orderEntries(entries, state.isNumericField(field), order, collation);
  writeIndex(state, entries);
}

}  // namespace kartei
