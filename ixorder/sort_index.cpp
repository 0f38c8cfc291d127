#include "ixorder/sort_index.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/numbers.h"
#include "console/record_file.h"
#include "records/index_files.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr int kProgressRow = 24;
constexpr int kProgressStep = 250;

// A live entry and the value of the sort field in its data record.
struct KeyedEntry {
  std::string entry;
  std::string text;
  std::optional<double> number;  // nothing for a value too large to read
};

// The index as read: live entries with their values, free ones apart, both
// in slot order.
struct IndexEntries {
  std::vector<KeyedEntry> live;
  std::vector<std::string> free;
};

std::string indexFileName(const ProgramState& state) { return state.baseName + ".INX"; }

void showProgress(ProgramState& state, int done, int total) {
  state.screen.moveTo(kProgressRow, 1);
  state.screen.putText("Read " + std::to_string(done) + " of " + std::to_string(total) +
                       " entries");
  // Nothing waits for a key while the entries are read, so the line is shown here.
  state.platform.display.show(state.cells);
}

KeyedEntry keyedEntry(ProgramState& state, std::string entry, int field) {
  loadRecord(state, entryDataRecord(entry));
  KeyedEntry keyed{std::move(entry), state.fieldValues[static_cast<std::size_t>(field)], {}};
  if (state.isNumericField(field)) keyed.number = readNumberInRange(keyed.text);
  return keyed;
}

IndexEntries readEntries(ProgramState& state, int field) {
  Disk& disk = state.platform.disk;
  state.indexFile.emplace(disk, indexFileName(state), state.indexEntryLength);
  state.dataFile.emplace(disk, state.baseName + ".DTA", state.recordLength + 1);
  scanIndex(state);
  IndexEntries entries;
  for (int slot = 1; slot <= state.slotCount; ++slot) {
    std::string entry = readIndexEntry(state, slot);
    if (isFreeEntry(entry))
      entries.free.push_back(std::move(entry));
    else
      entries.live.push_back(keyedEntry(state, std::move(entry), field));
    if (slot % kProgressStep == 0 || slot == state.slotCount)
      showProgress(state, slot, state.slotCount);
  }
  state.closeAllFiles();
  return entries;
}

void orderEntries(std::vector<KeyedEntry>& live, bool numeric, SortOrder order) {
  auto sorted = live.end();
  // Numeric values too large to read go after all the others in either
  // order, keeping their old order among themselves.
  if (numeric)
    sorted = std::stable_partition(live.begin(), live.end(),
                                   [](const KeyedEntry& e) { return e.number.has_value(); });
  // std::string compares its characters as unsigned char.
  auto before = [numeric](const KeyedEntry& a, const KeyedEntry& b) {
    return numeric ? *a.number < *b.number : a.text < b.text;
  };
  if (order == SortOrder::Ascending)
    std::stable_sort(live.begin(), sorted, before);
  else
    std::stable_sort(live.begin(), sorted,
                     [&before](const KeyedEntry& a, const KeyedEntry& b) { return before(b, a); });
}

void writeIndex(const ProgramState& state, const IndexEntries& entries) {
  Bytes bytes;
  for (const KeyedEntry& keyed : entries.live) bytes += keyed.entry;
  for (const std::string& entry : entries.free) bytes += entry;
  bytes += indexEndRecord(state);
  // The file keeps the whole blocks of a record file, the rest zeros.
  bytes.resize(static_cast<std::size_t>(wholeBlocks(bytes.size())), '\0');
  state.platform.disk.replaceWhole(indexFileName(state), bytes);
}

}  // namespace

void sortIndex(ProgramState& state, int field, SortOrder order) {
  IndexEntries entries = readEntries(state, field);
  orderEntries(entries.live, state.isNumericField(field), order);
  writeIndex(state, entries);
}

}  // namespace kartei
