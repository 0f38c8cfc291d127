#include "records/index_files.h"

#include "console/numbers.h"

namespace kartei {
namespace {

constexpr char kRecordEnd = '\r';
constexpr int kRecordNumberDigits = 4;

std::string dataEndRecord(const ProgramState& state) {
  return kEndMark + std::string(static_cast<std::size_t>(state.recordLength), ' ');
}

void writeDataRecord(ProgramState& state, int record, const std::string& bytes) {
  state.dataFile->write(record, bytes);
}

}  // namespace

std::string indexEndRecord(const ProgramState& state) {
  return kEndMark + std::string(static_cast<std::size_t>(state.indexEntryLength - 1), ' ');
}

std::string readIndexEntry(const ProgramState& state, int slot) { return state.indexFile->read(slot); }

int entryDataRecord(const std::string& entry) {
  return roundToInteger(readNumber(entry.substr(entry.size() - kRecordNumberDigits)));
}

bool isFreeEntry(const std::string& entry) { return !entry.empty() && entry[0] == kFreeMark; }

bool entryPrefixAgrees(const std::string& entry, int field, std::string_view text) {
  std::string_view prefix = text.substr(0, 2);
  auto position = static_cast<std::size_t>(2 * (field - 1));
  return entry.compare(position, prefix.size(), prefix) == 0;
}

void scanIndex(ProgramState& state) {
  state.slotCount = 0;
  state.firstFreeSlot = 0;
  for (int slot = 1;; ++slot) {
    std::string entry = readIndexEntry(state, slot);
    if (entry[0] == kEndMark || static_cast<unsigned char>(entry.back()) < '0') break;
    ++state.slotCount;
    if (isFreeEntry(entry) && state.firstFreeSlot == 0) state.firstFreeSlot = state.slotCount;
  }
  if (state.firstFreeSlot == 0) state.firstFreeSlot = state.slotCount;
}

bool pickAddSlot(ProgramState& state) {
  for (int slot = state.firstFreeSlot; state.slotCount > 0 && slot <= state.slotCount; ++slot) {
    std::string entry = readIndexEntry(state, slot);
    if (isFreeEntry(entry)) {
      state.slotNo = slot;
      state.dataRecordNo = entryDataRecord(entry);
      state.firstFreeSlot = state.slotNo;
      return true;
    }
  }
  if (state.slotCount >= kMaxSlots) return false;
  state.slotNo = state.dataRecordNo = state.slotCount + 1;
  writeDataRecord(state, state.slotCount + 2, dataEndRecord(state));
  state.firstFreeSlot = state.slotNo;
  return true;
}

std::string makeIndexEntry(const ProgramState& state) {
  std::string entry;
  for (int f = 1; f <= state.fieldCount; ++f)
    entry += (state.fieldValues[static_cast<std::size_t>(f)] + "  ").substr(0, 2);
  return entry + zeroFilled(state.dataRecordNo, kRecordNumberDigits);
}

void storeIndexEntry(ProgramState& state, int slot, const std::string& entry) {
  state.indexFile->write(slot, entry);
}

void storeRecord(ProgramState& state) {
  std::string record;
  for (int f = 1; f <= state.fieldCount; ++f) record += state.fieldValues[static_cast<std::size_t>(f)];
  writeDataRecord(state, state.dataRecordNo, record + kRecordEnd);
  if (state.dataRecordNo > state.slotCount) state.slotCount = state.dataRecordNo;
  storeIndexEntry(state, state.slotNo, makeIndexEntry(state));
  if (state.dataRecordNo == state.slotCount) {
    storeIndexEntry(state, state.slotCount + 1, indexEndRecord(state));
    writeDataRecord(state, state.slotCount + 1, dataEndRecord(state));
  }
}

void deleteEntry(ProgramState& state, int slot) {
  std::string entry = readIndexEntry(state, slot);
  entry[0] = kFreeMark;
  storeIndexEntry(state, slot, entry);
  if (state.firstFreeSlot > slot) state.firstFreeSlot = slot;
  writeDataRecord(state, entryDataRecord(entry),
                  std::string(static_cast<std::size_t>(state.recordLength), kFreeMark) + kRecordEnd);
}

}  // namespace kartei
