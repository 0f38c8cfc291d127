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
constexpr std::uint64_t kOutsidePieceBytes = 64 * 1024;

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

// Sets aside those of the data records first to last, past slotCount, that
// hold anything (not zeros, the data end record or a deleted record) and
// that a change is about to write over.
void setAsideOutsideRecords(ProgramState& state, int first, int last) {
  RecordFile& data = *state.dataFile;
  const auto length = static_cast<std::uint64_t>(data.recordLength());
  const auto begun = static_cast<int>(std::min<std::uint64_t>((data.size() + length - 1) / length,
                                                              static_cast<std::uint64_t>(last)));
  const std::string endRecord = dataEndRecord(state);
  const std::string deleted = deletedRecord(state);
  // Mostly one or two records (the end records a command moves): read
  // just those, in pieces of at most kOutsidePieceBytes.
  const int perPiece = std::max(1, static_cast<int>(kOutsidePieceBytes / length));
  const auto recordBytes = static_cast<std::size_t>(length);
  Bytes held;
  for (int r = first; r <= begun; r += perPiece) {
    const Bytes records = data.readRecords(r, std::min(perPiece, begun - r + 1));
    for (std::size_t at = 0; at < records.size(); at += recordBytes) {
      const std::string_view record = std::string_view(records).substr(at, recordBytes);
      const bool holdsNothing = record == endRecord || record == deleted ||
                                record.find_first_not_of('\0') == std::string_view::npos;
      if (!holdsNothing) held += record;
    }
  }
  if (!held.empty()) setAsideBytes(state, held);
}

}  // namespace

DatabaseChange::DatabaseChange(ProgramState& state)
    : state_(state),
      change_(*state.journal, changedFiles(state, nullptr), shapeOf(state, nullptr)) {}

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

void DatabaseChange::commit() {
  if (outsideLast_ > 0) setAsideOutsideRecords(state_, outsideFirst_, outsideLast_);
  forgetCheckStamp(state_);
  change_.commit();
  // Sound before the change, and changed as a command keeps them sound.
  if (state_.soundFiles) noteSoundFiles(state_, filesNow(state_));
}

// As long as a live record with its carriage return: for a recordLength of 24, the mark and 24
// blanks make 25 bytes.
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

// Fields count from 1: for field 2 of "SMBO120007", "BOSTON" is compared as "BO" at position 2.
// Agreement is only a first sieve, as "BOLTON" agrees too, and so does an empty text.
bool entryPrefixAgrees(std::string_view entry, int field, std::string_view text) {
  std::string_view prefix = text.substr(0, 2);
  auto position = static_cast<std::size_t>(2 * (field - 1));
  return entry.compare(position, prefix.size(), prefix) == 0;
}

// The record must not be empty. The cast keeps bytes from 128 up from counting as below "0" where
// char is signed.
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
  // The data records are looked at only when the index shows no fault.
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
  // With none free this is the last slot, a live one, or 0 for an empty index, so callers still
  // test the entry.
  return static_cast<int>(entries.size());
}

bool pickAddSlot(ProgramState& state) {
  RecordPass index(*state.indexFile);
  // firstFreeSlot is a lower bound, not a promise. It may be 0 in an empty index, where the
  // slotCount test keeps slot 0 from being read.
  for (int slot = state.firstFreeSlot; state.slotCount > 0 && slot <= state.slotCount; ++slot) {
    std::string_view entry = index.view(slot);
    if (isFreeEntry(entry)) {
      state.slotNo = slot;
      // A free entry's data record is reused with it: slot 3 ending in "0007" gives slotNo 3 and
      // dataRecordNo 7.
      state.dataRecordNo = entryDataRecord(entry);
      state.firstFreeSlot = state.slotNo;
      return true;
    }
  }
  if (state.slotCount >= kMaxSlots) return false;
  // With slotCount 5 both become 6 and the data end record goes to 7. slotCount stays 5 until
  // storeRecord(), so an abandoned add leaves the place open.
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
  // Each value must already be filled to its field's length: fields are found by adding up
  // lengths, and a short value would shift those after it.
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
  change.writeIndex(state.slotNo, indexEntryFor(state, record, state.dataRecordNo));
  change.commit();
  state.slotCount = slotCount;
}

namespace {

// Where a new record goes: the slot of its entry and its data record.
struct NewPlace {
  int slot;
  int number;
};

// The places of new records as ADD would pick them one after another: the
// free entries from firstFreeSlot on, then the end.
struct NewPlaces {
  std::vector<NewPlace> places;
  int last;           // the slot count once they are stored
  int firstFreeSlot;  // no free entry lies below it then
};

NewPlaces newPlaces(ProgramState& state, std::size_t count) {
  NewPlaces found{{}, state.slotCount, 0};
  RecordPass index(*state.indexFile);
  int next = std::max(state.firstFreeSlot, 1);
  while (found.places.size() < count) {
    while (next <= state.slotCount && !isFreeEntry(index.view(next))) ++next;
    if (next <= state.slotCount) {
      found.places.push_back({next, entryDataRecord(index.view(next))});
      ++next;
    } else {
      ++found.last;
      found.places.push_back({found.last, found.last});
    }
  }
  found.firstFreeSlot = std::min(next, found.last);
  return found;
}

// The bytes one file of a streamed change is given, gathered while each
// follows the one before and written in pieces of at most 16 KB.
class GatheredWrites {
 public:
  GatheredWrites(StreamedChange& change, char tag) : change_(change), tag_(tag) {
    held_.reserve(kPieceBytes);
  }
  void write(std::uint64_t offset, std::string_view bytes) {
    if (!held_.empty() &&
        (offset != start_ + held_.size() || held_.size() + bytes.size() > kPieceBytes))
      writeHeld();
    if (held_.empty()) start_ = offset;
    held_ += bytes;
  }
  void writeHeld() {
    if (!held_.empty()) change_.write(tag_, start_, held_);
    held_.clear();
  }

 private:
  static constexpr std::size_t kPieceBytes = 16 * 1024;
  StreamedChange& change_;
  char tag_;
  std::uint64_t start_ = 0;
  std::string held_;
};

// Names to `change` the places of the new records and entries at `places`
// and of the end records after the last of them (record `last` + 1).
void nameNewPlaces(const ProgramState& state, StreamedChange& change,
                   const std::vector<NewPlace>& places, int last) {
  const RecordFile& data = *state.dataFile;
  const RecordFile& index = *state.indexFile;
  auto name = [&change](char tag, const RecordFile& file, int r) {
    const RecordFile::Place place = file.placeOf(r);
    change.willWrite(tag, place.offset, static_cast<std::uint64_t>(file.recordLength()));
    change.setLength(tag, place.blocksEnd);
  };
  for (const NewPlace& place : places) {
    name(kDataTag, data, place.number);
    name(kIndexTag, index, place.slot);
  }
  name(kDataTag, data, last + 1);
  name(kIndexTag, index, last + 1);
}

}  // namespace

std::vector<int> storeNewRecords(ProgramState& state, NewRecords& records,
                                 std::optional<NewLayout> layout) {
  const NewPlaces placed = newPlaces(state, records.count());
  const int last = placed.last;
  RandomAccessFile* layoutFile = layout ? layout->file : nullptr;
  StreamedChange change(*state.journal, changedFiles(state, layoutFile),
                        shapeOf(state, layoutFile));
  nameNewPlaces(state, change, placed.places, last);
  if (layout) {
    change.willWrite(kLayoutTag, 0, layout->bytes.size());
    change.setLength(kLayoutTag, layout->bytes.size(), true);
  }
  setAsideOutsideRecords(state, state.slotCount + 1, last + 1);
  forgetCheckStamp(state);
  change.begin();
  if (layout) change.write(kLayoutTag, 0, layout->bytes);
  GatheredWrites data(change, kDataTag);
  GatheredWrites index(change, kIndexTag);
  const EntryPlaces entries(state);
  std::vector<int> slots;
  for (const NewPlace& place : placed.places) {
    const std::string_view record = records.next();
    const std::uint64_t offset = state.dataFile->placeOf(place.number).offset;
    data.write(offset, record);
    data.write(offset + record.size(), std::string_view(&kRecordEnd, 1));
    index.write(state.indexFile->placeOf(place.slot).offset,
                entries.entryFor(record, place.number));
    slots.push_back(place.slot);
  }
  data.write(state.dataFile->placeOf(last + 1).offset, dataEndRecord(state));
  index.write(state.indexFile->placeOf(last + 1).offset, indexEndRecord(state));
  data.writeHeld();
  index.writeHeld();
  change.commit();
  if (state.soundFiles) noteSoundFiles(state, filesNow(state));
  state.slotCount = last;
  state.firstFreeSlot = placed.firstFreeSlot;
  return slots;
}

std::string deletedRecord(const ProgramState& state) {
  return std::string(static_cast<std::size_t>(state.recordLength), kFreeMark) + kRecordEnd;
}

void deleteEntry(ProgramState& state, int slot) {
  std::string entry = readIndexEntry(state, slot);
  DatabaseChange change(state);
  change.writeData(entryDataRecord(entry), deletedRecord(state));
  // The number stays in the entry, so that the data record can be handed out again.
  entry[0] = kFreeMark;
  change.writeIndex(slot, entry);
  change.commit();
  // Deleting slot 3 lowers a mark of 5 to 3; deleting slot 8 leaves it. slotCount does not shrink,
  // even for the last slot.
  if (state.firstFreeSlot > slot) state.firstFreeSlot = slot;
}

}  // namespace kartei
