#include "records/index_files.h"

#include <algorithm>
#include <cstring>

#include "console/numbers.h"
#include "console/record_file.h"
#include "platform/files/database_files.h"
#include "platform/ground/failure.h"
#include "records/checked_files.h"
#include "records/index_scan.h"
#include "records/set_aside.h"

namespace kartei {
namespace {

constexpr char kRecordEnd = '\r';
constexpr int kRecordNumberDigits = 4;
constexpr char kDataTag = journalTag(DatabaseFile::data);
constexpr char kIndexTag = journalTag(DatabaseFile::index);
constexpr char kLayoutTag = journalTag(DatabaseFile::layout);

std::vector<JournalledFile> changedFiles(ProgramState& state, RandomAccessFile* layout) {
  std::vector<JournalledFile> files{{kDataTag, &state.dataFile->file()},
                                    {kIndexTag, &state.indexFile->file()}};
  if (layout) files.push_back({kLayoutTag, layout});
  return files;
}

// The lengths of a data record and an index entry as the open database
// has them from its .HDR; none for a change of the .HDR itself, whose
// journal takes them from the .HDR as the change finds it.
std::optional<RecordShape> shapeOf(const ProgramState& state, const RandomAccessFile* layout) {
  if (layout) return std::nullopt;
  return RecordShape{static_cast<std::uint32_t>(state.recordLength + 1),
                     static_cast<std::uint32_t>(state.indexEntryLength)};
}

}  // namespace

DatabaseChange::DatabaseChange(ProgramState& state, RandomAccessFile* layout)
    : state_(state),
      change_(*state.journal, changedFiles(state, layout), shapeOf(state, layout)) {}

void DatabaseChange::writeLayout(std::string_view bytes) {
  change_.write(kLayoutTag, 0, bytes);
  change_.setLength(kLayoutTag, bytes.size(), true);
}

void DatabaseChange::stage(FileChange& change, char tag, const RecordFile& file, int r,
                           std::string_view bytes) {
  const RecordFile::Place place = file.placeOf(r, bytes);
  change.write(tag, place.offset, bytes);
  change.setLength(tag, place.blocksEnd);
}

void DatabaseChange::writeData(int record, std::string_view bytes) {
  if (record > state_.slotCount) {
    outsideFirst_ = outsideFirst_ == 0 ? record : std::min(outsideFirst_, record);
    outsideLast_ = std::max(outsideLast_, record);
  }
  stage(change_, kDataTag, *state_.dataFile, record, bytes);
}

void DatabaseChange::writeIndex(int slot, std::string_view entry) {
  stage(change_, kIndexTag, *state_.indexFile, slot, entry);
}

void DatabaseChange::setAsideOutsideRecords() {
  RecordFile& data = *state_.dataFile;
  const auto length = static_cast<std::uint64_t>(data.recordLength());
  const auto begun = static_cast<int>(std::min<std::uint64_t>(
      (data.size() + length - 1) / length, static_cast<std::uint64_t>(outsideLast_)));
  const std::string endRecord = dataEndRecord(state_);
  const std::string deleted = deletedRecord(state_);
  RecordPass pass(data);
  Bytes held;
  for (int r = outsideFirst_; r <= begun; ++r) {
    const std::string_view record = pass.view(r);
    const bool holdsNothing = record == endRecord || record == deleted ||
                              record.find_first_not_of('\0') == std::string_view::npos;
    if (!holdsNothing) held += record;
  }
  if (!held.empty()) setAsideBytes(state_, held);
}

void DatabaseChange::commit(CommitPoint point) {
  if (outsideLast_ > 0) setAsideOutsideRecords();
  forgetCheckStamp(state_);
  change_.commit(point);
  // Sound before the change, and changed as a command keeps them sound.
  if (state_.soundFiles) noteSoundFiles(state_, filesNow(state_));
}

std::string dataEndRecord(const ProgramState& state) {
  return kEndMark + std::string(static_cast<std::size_t>(state.recordLength), ' ');
}

std::string indexEndRecord(const ProgramState& state) {
  return kEndMark + std::string(static_cast<std::size_t>(state.indexEntryLength - 1), ' ');
}

std::uint64_t largestDataFile(const ProgramState& state) {
  return wholeBlocks(static_cast<std::uint64_t>(kMaxSlots + 1) *
                     static_cast<std::uint64_t>(state.recordLength + 1));
}

std::uint64_t largestIndexFile(const ProgramState& state) {
  return wholeBlocks(static_cast<std::uint64_t>(kMaxSlots + 1) *
                     static_cast<std::uint64_t>(state.indexEntryLength));
}

std::string readIndexEntry(const ProgramState& state, int slot) {
  return state.indexFile->read(slot);
}

int entryDataRecord(std::string_view entry) {
  const int number = spelledRecordNumber(entry);
  // The open-time scan refuses such an entry; one met here came from a file
  // changed under the run.
  if (number == kNoDigits) {
    const std::string_view digits =
        entry.substr(entry.size() - std::min<std::size_t>(entry.size(), kRecordNumberDigits));
    failWithMessage(FailureKind::DamagedDatabase,
                    "an index entry has \"" + std::string(digits) +
                        "\" as its data record number, not four digits");
  }
  return number;
}

int spelledRecordNumber(std::string_view entry) {
  if (entry.size() < static_cast<std::size_t>(kRecordNumberDigits)) return kNoDigits;
  const char* digits = entry.data() + entry.size() - kRecordNumberDigits;
  int number = 0;
  for (int k = 0; k < kRecordNumberDigits; ++k) {
    // Below "0" wraps round to far above 9.
    const unsigned digit = static_cast<unsigned char>(digits[k]) - unsigned{'0'};
    if (digit > 9) return kNoDigits;
    number = number * 10 + static_cast<int>(digit);
  }
  return number;
}

bool isFreeEntry(std::string_view entry) { return !entry.empty() && entry[0] == kFreeMark; }

bool entryPrefixAgrees(std::string_view entry, int field, std::string_view text) {
  std::string_view prefix = text.substr(0, 2);
  auto position = static_cast<std::size_t>(2 * (field - 1));
  return entry.compare(position, prefix.size(), prefix) == 0;
}

bool endsIndex(std::string_view record) {
  return record[0] == kEndMark || static_cast<unsigned char>(record.back()) < '0';
}

std::string repairHint(std::string_view baseName) {
  const std::string name(baseName);
  return name + " is damaged: kartei --check " + name + " lists its faults, kartei --repair " +
         name + " rebuilds its index (with the same --drive options)";
}

ScannedEntries scanIndex(ProgramState& state, ScanDepth depth) {
  IndexScan scan = readIndexScan(state);
  if (scan.faults.empty() && depth == ScanDepth::Whole) addDataFaults(state, scan);
  if (!scan.faults.empty())
    throw Failure(FailureKind::DamagedDatabase, scan.faults.front(),
                  std::source_location::current(), repairHint(state.baseName));
  state.slotCount = static_cast<int>(scan.entries.size());
  state.firstFreeSlot = firstFreeSlot(scan.entries);
  return std::move(scan.entries);
}

int firstFreeSlot(const ScannedEntries& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (isFreeEntry(entries[i])) return static_cast<int>(i) + 1;
  return static_cast<int>(entries.size());
}

bool pickAddSlot(ProgramState& state) {
  RecordPass index(*state.indexFile);
  for (int slot = state.firstFreeSlot; state.slotCount > 0 && slot <= state.slotCount; ++slot) {
    std::string_view entry = index.view(slot);
    if (isFreeEntry(entry)) {
      state.slotNo = slot;
      state.dataRecordNo = entryDataRecord(entry);
      state.firstFreeSlot = state.slotNo;
      return true;
    }
  }
  if (state.slotCount >= kMaxSlots) return false;
  state.slotNo = state.dataRecordNo = state.slotCount + 1;
  DatabaseChange change(state);
  change.writeData(state.slotCount + 2, dataEndRecord(state));
  change.commit();
  state.firstFreeSlot = state.slotNo;
  return true;
}

EntryPlaces::EntryPlaces(const ProgramState& state)
    : entryLength_(static_cast<std::size_t>(state.indexEntryLength)) {
  std::uint32_t position = 0;
  for (int f = 1; f <= state.fieldCount; ++f) {
    const auto length = static_cast<std::uint32_t>(state.fieldLength(f));
    (length >= 2 ? pairs_ : singles_).push_back({position, 2 * static_cast<std::uint32_t>(f - 1)});
    position += length;
  }
}

// The first two characters of every field (a field one character long, or
// the end of the bytes, gives blanks), then the number as four digits.
std::string EntryPlaces::entryFor(std::string_view dataRecord, int number) const {
  std::string entry(entryLength_, ' ');
  const auto put = [&](std::size_t inEntry, std::size_t inRecord) {
    if (inRecord < dataRecord.size()) entry[inEntry] = dataRecord[inRecord];
  };
  for (const Prefix& prefix : pairs_) {
    put(prefix.inEntry, prefix.inRecord);
    put(prefix.inEntry + 1, prefix.inRecord + 1);
  }
  for (const Prefix& prefix : singles_) put(prefix.inEntry, prefix.inRecord);
  const std::size_t digits = entryLength_ - kRecordNumberDigits;
  for (int k = kRecordNumberDigits - 1, rest = number; k >= 0; --k, rest /= 10)
    entry[digits + static_cast<std::size_t>(k)] = static_cast<char>('0' + rest % 10);
  return entry;
}

namespace {

// The two bytes at `at`, and the one, as numbers to compare.
unsigned twoBytes(std::string_view bytes, std::size_t at) {
  std::uint16_t pair;
  std::memcpy(&pair, bytes.data() + at, sizeof pair);
  return pair;
}
unsigned oneByte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

}  // namespace

bool EntryPlaces::prefixesAgree(std::string_view entry, std::string_view dataRecord) const {
  // Every field's place and the byte after it lie inside a whole record:
  // the last field is one character long at least, and the CR follows it.
  unsigned differ = 0;
  // The loop of every record's check, some forty fields long at most.
#pragma GCC unroll 4
  for (const Prefix& prefix : pairs_)
    differ |= twoBytes(dataRecord, prefix.inRecord) ^ twoBytes(entry, prefix.inEntry);
  for (const Prefix& prefix : singles_)
    differ |= (oneByte(dataRecord, prefix.inRecord) ^ oneByte(entry, prefix.inEntry)) |
              (oneByte(entry, prefix.inEntry + 1) ^ unsigned{' '});
  return differ == 0;
}

std::string indexEntryFor(const ProgramState& state, std::string_view dataRecord, int number) {
  return EntryPlaces(state).entryFor(dataRecord, number);
}

std::string makeIndexEntry(const ProgramState& state) {
  std::string record;
  for (int f = 1; f <= state.fieldCount; ++f) record += state.fieldValue(f);
  return indexEntryFor(state, record, state.dataRecordNo);
}

void storeRecord(ProgramState& state) {
  std::string record;
  for (int f = 1; f <= state.fieldCount; ++f) record += state.fieldValue(f);
  DatabaseChange change(state);
  change.writeData(state.dataRecordNo, record + kRecordEnd);
  const int slotCount = std::max(state.slotCount, state.dataRecordNo);
  if (state.dataRecordNo == slotCount) {
    change.writeData(slotCount + 1, dataEndRecord(state));
    change.writeIndex(slotCount + 1, indexEndRecord(state));
  }
  change.writeIndex(state.slotNo, makeIndexEntry(state));
  change.commit();
  state.slotCount = slotCount;
}

std::vector<int> storeNewRecords(ProgramState& state, const std::vector<std::string>& records,
                                 std::optional<NewLayout> layout) {
  struct Placed {
    int slot;
    int number;
  };
  std::vector<Placed> places;
  RecordPass index(*state.indexFile);
  int next = std::max(state.firstFreeSlot, 1);
  int count = state.slotCount;
  for (std::size_t i = 0; i < records.size(); ++i) {
    while (next <= state.slotCount && !isFreeEntry(index.view(next))) ++next;
    if (next <= state.slotCount) {
      places.push_back({next, entryDataRecord(index.view(next))});
      ++next;
    } else {
      ++count;
      places.push_back({count, count});
    }
  }
  DatabaseChange change(state, layout ? layout->file : nullptr);
  if (layout) change.writeLayout(layout->bytes);
  for (std::size_t i = 0; i < records.size(); ++i)
    change.writeData(places[i].number, records[i] + kRecordEnd);
  change.writeData(count + 1, dataEndRecord(state));
  change.writeIndex(count + 1, indexEndRecord(state));
  std::vector<int> slots;
  for (std::size_t i = 0; i < records.size(); ++i) {
    change.writeIndex(places[i].slot, indexEntryFor(state, records[i], places[i].number));
    slots.push_back(places[i].slot);
  }
  change.commit(CommitPoint::Emptying);
  state.slotCount = count;
  state.firstFreeSlot = std::min(next, count);
  return slots;
}

std::string deletedRecord(const ProgramState& state) {
  return std::string(static_cast<std::size_t>(state.recordLength), kFreeMark) + kRecordEnd;
}

void deleteEntry(ProgramState& state, int slot) {
  std::string entry = readIndexEntry(state, slot);
  DatabaseChange change(state);
  change.writeData(entryDataRecord(entry), deletedRecord(state));
  entry[0] = kFreeMark;
  change.writeIndex(slot, entry);
  change.commit();
  if (state.firstFreeSlot > slot) state.firstFreeSlot = slot;
}

}  // namespace kartei
