#include "records/index_scan.h"

#include <algorithm>

#include "console/record_file.h"
#include "records/index_files.h"

namespace kartei {
namespace {

enum class RecordKind { Live, Deleted, End, Empty, Other };

bool allZero(std::string_view record) {
  return std::all_of(record.begin(), record.end(), [](char c) { return c == '\0'; });
}

// "/" throughout, then a carriage return (deletedRecord), tested in place.
bool isDeletedRecord(std::string_view record) {
  return record.back() == '\r' && record.find_first_not_of(kFreeMark) == record.size() - 1;
}

RecordKind kindOf(std::string_view record) {
  if (isDeletedRecord(record)) return RecordKind::Deleted;
  if (record[0] == kEndMark) return RecordKind::End;
  if (allZero(record)) return RecordKind::Empty;
  if (record.back() == '\r' && record[0] != kFreeMark) return RecordKind::Live;
  return RecordKind::Other;
}

std::string indexName(const ProgramState& state) { return state.baseName + ".INX"; }
std::string dataName(const ProgramState& state) { return state.baseName + ".DTA"; }

std::string slotText(const ProgramState& state, std::size_t slotIndex) {
  return indexName(state) + " slot " + std::to_string(slotIndex + 1);
}

std::string entryNumberText(std::string_view entry) {
  return "\"" + std::string(entry.substr(entry.size() - 4)) + "\"";
}

// The faults of the numbering of `scan.entries`, in slot order.
void addNumberingFaults(const ProgramState& state, IndexScan& scan) {
  const std::size_t count = scan.entries.size();
  std::vector<bool> named(count + 1, false);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry = scan.entries[i];
    if (!hasRecordNumberDigits(entry)) {
      scan.faults.push_back(slotText(state, i) + " has " + entryNumberText(entry) +
                            " as its data record number, not four digits");
      continue;
    }
    const auto number = static_cast<std::size_t>(entryDataRecord(entry));
    if (number < 1 || number > count) {
      scan.faults.push_back(slotText(state, i) + " names data record " + std::to_string(number) +
                            ", but the index has " + std::to_string(count) + " slots");
    } else if (named[number]) {
      scan.faults.push_back(slotText(state, i) + " names data record " + std::to_string(number) +
                            " twice");
    } else {
      named[number] = true;
    }
  }
}

// The data record number of every slot whose number is sound, by record:
// slotOf[d] is the slot (from 1) that names data record d, 0 for none.
std::vector<int> slotsByRecord(const ScannedEntries& entries, int records) {
  std::vector<int> slotOf(static_cast<std::size_t>(records) + 1, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!hasRecordNumberDigits(entries[i])) continue;
    const int number = entryDataRecord(entries[i]);
    if (number >= 1 && number <= records && slotOf[static_cast<std::size_t>(number)] == 0)
      slotOf[static_cast<std::size_t>(number)] = static_cast<int>(i) + 1;
  }
  return slotOf;
}

// What the entry of data record `number` should be: made from the record
// when it is live, the old entry marked free when it is deleted.
std::string agreeingEntry(const ProgramState& state, std::string_view entry,
                          std::string_view record, int number) {
  switch (kindOf(record)) {
    case RecordKind::Live:
      return indexEntryFor(state, record, number);
    case RecordKind::Deleted:
      return kFreeMark + std::string(entry.substr(1));
    default:
      return std::string(entry);  // not a record: left for the check to name
  }
}

// Writes `record` at `r` of `records` (a RecordFile or a RecordPass)
// unless it is there already; true when it wrote.
template <typename Records>
bool writeIfDifferent(Records& records, int r, const std::string& record) {
  if (records.read(r) == record) return false;
  records.write(r, record);
  return true;
}

std::string recordFaultText(const ProgramState& state, const std::string& record, int number,
                            std::size_t slotIndex) {
  const std::string place = dataName(state) + " data record " + std::to_string(number) + " (slot " +
                            std::to_string(slotIndex + 1) + ")";
  switch (kindOf(record)) {
    case RecordKind::End:
      return place + " is an end record";
    case RecordKind::Empty:
      return place + " was never written";
    default:
      return place + " is not a record: it does not end in a carriage return";
  }
}

// The faults of the entries against the data records they name.
void addAgreementFaults(ProgramState& state, const ScannedEntries& entries,
                        std::vector<std::string>& faults) {
  const int count = static_cast<int>(entries.size());
  const std::vector<int> slotOf = slotsByRecord(entries, count);
  RecordPass data(*state.dataFile);
  for (int number = 1; number <= count; ++number) {
    const int slot = slotOf[static_cast<std::size_t>(number)];
    if (slot == 0) continue;
    const auto i = static_cast<std::size_t>(slot - 1);
    const std::string_view entry = entries[i];
    const std::string record = data.read(number);
    const RecordKind kind = kindOf(record);
    const std::string place = slotText(state, i);
    const std::string named = " data record " + std::to_string(number);
    if (kind != RecordKind::Live && kind != RecordKind::Deleted)
      faults.push_back(recordFaultText(state, record, number, i));
    else if (kind == RecordKind::Deleted && !isFreeEntry(entry))
      faults.push_back(place + " is live but" + named + " is deleted");
    else if (kind == RecordKind::Live && isFreeEntry(entry))
      faults.push_back(place + " is free but" + named + " holds a record");
    else if (kind == RecordKind::Live && !entryAgreesWith(state, entry, record, number))
      faults.push_back(place + " has prefixes that do not agree with" + named);
  }
}

// A file that ends before the end of record `last` of length `length`.
void addLengthFault(const std::string& name, const std::string& unit, std::uint64_t size, int last,
                    int length, std::vector<std::string>& faults) {
  const auto whole = static_cast<std::uint64_t>(last) * static_cast<std::uint64_t>(length);
  if (size >= whole) return;
  faults.push_back(name + " is " + std::to_string(size) + " bytes and ends inside " + unit + " " +
                   std::to_string(size / static_cast<std::uint64_t>(length) + 1));
}

void addEndFaults(ProgramState& state, int count, std::vector<std::string>& faults) {
  if (count == 0) return;  // nothing stored yet: no end record is due
  // A stop that is neither an entry nor an end record is named by the scan.
  const std::string indexEnd = state.indexFile->read(count + 1);
  if (indexEnd != indexEndRecord(state) && (indexEnd[0] == kEndMark || allZero(indexEnd)))
    faults.push_back(indexName(state) + " has no end record at slot " + std::to_string(count + 1));
  if (state.dataFile->read(count + 1) != dataEndRecord(state))
    faults.push_back(dataName(state) + " has no end record at data record " +
                     std::to_string(count + 1));
  addLengthFault(indexName(state), "slot", state.indexFile->size(), count + 1,
                 state.indexEntryLength, faults);
  addLengthFault(dataName(state), "data record", state.dataFile->size(), count + 1,
                 state.recordLength + 1, faults);
}

// The number of data records before the data end record (or the first one
// never written).
int storedRecordCount(ProgramState& state) {
  RecordPass data(*state.dataFile);
  int count = 0;
  while (count < kMaxSlots) {
    const RecordKind kind = kindOf(data.read(count + 1));
    if (kind == RecordKind::End || kind == RecordKind::Empty) break;
    ++count;
  }
  return count;
}

}  // namespace

IndexScan readIndexScan(ProgramState& state) {
  const auto length = static_cast<std::size_t>(state.indexFile->recordLength());
  IndexScan scan{ScannedEntries(length), {}};
  scan.entries.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(state.indexFile->size() / length, kMaxSlots)));
  RecordPass index(*state.indexFile);
  std::string_view record;
  // Four digits number no more than kMaxSlots entries: what stands after
  // them is never an entry, however large a damaged file is.
  for (int slot = 1;; ++slot) {
    record = index.view(slot);
    if (endsIndex(record) || slot > kMaxSlots) break;
    scan.entries.push_back(record);
  }
  addNumberingFaults(state, scan);
  if (record[0] != kEndMark && !allZero(record))
    scan.faults.push_back(slotText(state, scan.entries.size()) +
                          " is neither an entry nor the end record");
  return scan;
}

void mendInterruptedCommand(ProgramState& state, ScannedEntries entries) {
  // A database that allows no writing is browsed as it is (as scanned); a
  // run that may write mends it.
  if (!state.indexFile->writable() || !state.dataFile->writable()) return;
  const std::vector<int> slotOf = slotsByRecord(entries, state.slotCount);
  RecordFile& index = *state.indexFile;
  // The data records in their order, each against the entry (as scanned)
  // that names it: the index is read no more.
  RecordPass data(*state.dataFile);
  bool wrote = false;
  for (int number = 1; number <= state.slotCount; ++number) {
    const int slot = slotOf[static_cast<std::size_t>(number)];
    if (slot == 0) continue;  // only after a numbering fault, which scanIndex refuses
    const auto i = static_cast<std::size_t>(slot - 1);
    const std::string_view record = data.view(number);
    if (kindOf(record) == RecordKind::Live && entryAgreesWith(state, entries[i], record, number))
      continue;
    const std::string agreeing = agreeingEntry(state, entries[i], record, number);
    if (agreeing == entries[i]) continue;
    index.write(slot, agreeing);
    entries.replace(i, agreeing);
    wrote = true;
  }
  // Records added at the end whose entries were not written yet (one of
  // ADD, the last ones of an import), each made the next slot in turn.
  for (std::string next = data.read(state.slotCount + 1);
       kindOf(next) == RecordKind::Live && state.slotCount < kMaxSlots;
       next = data.read(state.slotCount + 1)) {
    const int slot = ++state.slotCount;
    const std::string entry = indexEntryFor(state, next, slot);
    entries.push_back(entry);
    if (kindOf(data.read(slot + 1)) != RecordKind::Live)
      wrote |= writeIfDifferent(data, slot + 1, dataEndRecord(state));
    wrote |= writeIfDifferent(index, slot + 1, indexEndRecord(state));
    wrote |= writeIfDifferent(index, slot, entry);
  }
  // A deletion cut short frees an entry, perhaps below the scan's first free
  // one; an addition cut short adds one, the last when none is free.
  state.firstFreeSlot = firstFreeSlot(entries);
  if (state.slotCount > 0) {
    wrote |= writeIfDifferent(data, state.slotCount + 1, dataEndRecord(state));
    wrote |= writeIfDifferent(index, state.slotCount + 1, indexEndRecord(state));
  }
  if (!wrote) return;
  state.dataFile->flush();
  state.indexFile->flush();
}

std::vector<std::string> databaseFaults(ProgramState& state) {
  IndexScan scan = readIndexScan(state);
  addAgreementFaults(state, scan.entries, scan.faults);
  addEndFaults(state, static_cast<int>(scan.entries.size()), scan.faults);
  return scan.faults;
}

void repairDatabase(ProgramState& state) {
  const ScannedEntries oldEntries = readIndexScan(state).entries;
  const int count = storedRecordCount(state);
  std::vector<bool> named(static_cast<std::size_t>(count) + 1, false);
  RecordPass data(*state.dataFile);
  Bytes index;
  auto addEntryOf = [&](int number) {
    named[static_cast<std::size_t>(number)] = true;
    index += indexEntryFor(state, data.read(number), number);
  };
  for (std::size_t i = 0; i < oldEntries.size(); ++i) {
    const std::string_view entry = oldEntries[i];
    if (!hasRecordNumberDigits(entry)) continue;
    const int number = entryDataRecord(entry);
    if (number >= 1 && number <= count && !named[static_cast<std::size_t>(number)])
      addEntryOf(number);
  }
  for (int number = 1; number <= count; ++number)
    if (!named[static_cast<std::size_t>(number)]) addEntryOf(number);
  index += indexEndRecord(state);
  index.resize(static_cast<std::size_t>(wholeBlocks(index.size())), '\0');

  if (writeIfDifferent(data, count + 1, dataEndRecord(state))) state.dataFile->flush();
  state.closeAllFiles();
  const Disk& disk = state.platform.disk;
  disk.replaceWhole(state.baseName + ".BAK", disk.readAll(indexName(state)));
  disk.replaceWhole(indexName(state), index);
}

}  // namespace kartei
