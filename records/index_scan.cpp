#include "records/index_scan.h"

#include <algorithm>

#include "console/record_file.h"
#include "platform/files/database_files.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"
#include "records/set_aside.h"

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

// The kind of a data record (two bytes long at least: a field of one
// character, then the CR), told by its first byte and, where that is not
// enough, by its last or by all of them.
RecordKind kindOf(std::string_view record) {
  switch (record[0]) {
    case kFreeMark:
      return isDeletedRecord(record) ? RecordKind::Deleted : RecordKind::Other;
    case kEndMark:
      return RecordKind::End;
    case '\0':
      if (allZero(record)) return RecordKind::Empty;
      break;
  }
  return record.back() == '\r' ? RecordKind::Live : RecordKind::Other;
}

std::string indexName(const ProgramState& state) {
  return databaseFileName(state.baseName, DatabaseFile::index);
}
std::string dataName(const ProgramState& state) {
  return databaseFileName(state.baseName, DatabaseFile::data);
}

std::string slotText(const ProgramState& state, std::size_t slotIndex) {
  return indexName(state) + " slot " + std::to_string(slotIndex + 1);
}

std::string entryNumberText(std::string_view entry) {
  return "\"" + std::string(entry.substr(entry.size() - 4)) + "\"";
}

// The faults of the numbering of `scan.entries`, in slot order, and the
// slot that names each data record (scan.slotOf).
void addNumberingFaults(const ProgramState& state, IndexScan& scan) {
  const std::size_t count = scan.entries.size();
  scan.slotOf.assign(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view entry = scan.entries[i];
    const int number = spelledRecordNumber(entry);
    if (number == kNoDigits) {
      scan.faults.push_back(slotText(state, i) + " has " + entryNumberText(entry) +
                            " as its data record number, not four digits");
      continue;
    }
    const auto d = static_cast<std::size_t>(number);
    if (d < 1 || d > count) {
      scan.faults.push_back(slotText(state, i) + " names data record " + std::to_string(number) +
                            ", but the index has " + std::to_string(count) + " slots");
    } else if (scan.slotOf[d] != 0) {
      scan.faults.push_back(slotText(state, i) + " names data record " + std::to_string(number) +
                            " twice");
    } else {
      scan.slotOf[d] = static_cast<int>(i) + 1;
    }
  }
}

std::string recordFaultText(const ProgramState& state, std::string_view record, int number,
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

// The fault of the entry in slot slotIndex + 1 against data record
// `number`, of kind `kind`, which the entry does not agree with.
std::string agreementFaultText(const ProgramState& state, std::string_view entry,
                               std::string_view record, RecordKind kind, int number,
                               std::size_t slotIndex) {
  const std::string place = slotText(state, slotIndex);
  const std::string named = " data record " + std::to_string(number);
  if (kind == RecordKind::Deleted) return place + " is live but" + named + " is deleted";
  if (kind != RecordKind::Live) return recordFaultText(state, record, number, slotIndex);
  if (isFreeEntry(entry)) return place + " is free but" + named + " holds a record";
  return place + " has prefixes that do not agree with" + named;
}

// True when the entry agrees with its data record, which its number names.
// A free entry's data record is room for the next ADD: what it holds is no
// record unless it is a live one.
bool agrees(const EntryPlaces& places, std::string_view entry, std::string_view record,
            RecordKind kind) {
  if (isFreeEntry(entry)) return kind != RecordKind::Live;
  return kind == RecordKind::Live && places.prefixesAgree(entry, record);
}

// The faults of the entries against the data records they name, in the
// order of the records. A sound pair costs no text: the texts are made for
// a fault alone.
void addAgreementFaults(ProgramState& state, IndexScan& scan) {
  const int count = static_cast<int>(scan.entries.size());
  const EntryPlaces places(state);
  RecordPass data(*state.dataFile);
  for (int number = 1; number <= count; ++number) {
    const int slot = scan.slotOf[static_cast<std::size_t>(number)];
    if (slot == 0) continue;
    const auto i = static_cast<std::size_t>(slot - 1);
    const std::string_view entry = scan.entries[i];
    const std::string_view record = data.view(number);
    const RecordKind kind = kindOf(record);
    if (!agrees(places, entry, record, kind))
      scan.faults.push_back(agreementFaultText(state, entry, record, kind, number, i));
  }
}

// The number of data records the .DTA holds, whole or begun, up to the
// bound of the layout: no record lies past it.
int dataRecordsInFile(ProgramState& state) {
  const auto length = static_cast<std::uint64_t>(state.recordLength + 1);
  const std::uint64_t size = std::min(state.dataFile->size(), largestDataFile(state));
  return static_cast<int>((size + length - 1) / length);
}

// A .DTA that ends inside one of the records the entries name.
void addDataLengthFault(ProgramState& state, int count, std::vector<std::string>& faults) {
  const auto length = static_cast<std::uint64_t>(state.recordLength + 1);
  const std::uint64_t size = state.dataFile->size();
  if (size >= static_cast<std::uint64_t>(count) * length) return;
  faults.push_back(dataName(state) + " is " + std::to_string(size) +
                   " bytes and ends inside data record " + std::to_string(size / length + 1));
}

// The data end record belongs at data record count + 1. Whatever stands
// there but a live-looking record (the end record, zeros where the file
// ends, bytes of no record) is outside the database; a live-looking one
// may be a record that the index has lost, which only a repair may take in.
void addEndFaults(ProgramState& state, int count, std::vector<std::string>& faults) {
  addDataLengthFault(state, count, faults);
  if (kindOf(state.dataFile->read(count + 1)) != RecordKind::Live) return;
  if (count == 0)
    faults.push_back(dataName(state) + " holds data record 1, but the index has no entries");
  else
    faults.push_back(dataName(state) + " holds a record at data record " +
                     std::to_string(count + 1) +
                     ", where its end record belongs, which no entry of the index names");
}

// "C:STOCK.DTA is 2147483648 bytes, more than the 259840 of the largest
// database of its layout (9999 records)" for a file past its bound; ""
// for one within it.
std::string pastBound(const std::string& name, std::uint64_t size, std::uint64_t bound) {
  if (size <= bound) return {};
  return name + " is " + std::to_string(size) + " bytes, more than the " + std::to_string(bound) +
         " of the largest database of its layout (" + std::to_string(kMaxSlots) + " records)";
}

// No byte past the bound is a record of the layout, and none is read.
void addPastBoundFault(const std::string& pastBound, std::vector<std::string>& faults) {
  if (!pastBound.empty()) faults.push_back(pastBound + ": the bytes past them are not read");
}

}  // namespace

std::string dataPastBound(ProgramState& state) {
  return pastBound(dataName(state), state.dataFile->size(), largestDataFile(state));
}

std::string indexPastBound(ProgramState& state) {
  return pastBound(indexName(state), state.indexFile->size(), largestIndexFile(state));
}

IndexScan readIndexScan(ProgramState& state) {
  const auto length = static_cast<std::size_t>(state.indexFile->recordLength());
  IndexScan scan{ScannedEntries(length), {}, {}};
  addPastBoundFault(indexPastBound(state), scan.faults);
  // One read of the index up to the record where the scan stops at the
  // latest: the first past the end of the file (a record that the end cuts
  // short reads as ending in zeros) or, after kMaxSlots entries, the next,
  // since four digits number no more than that, however large a damaged
  // file is.
  const auto readable =
      static_cast<int>(std::min<std::uint64_t>(state.indexFile->size() / length, kMaxSlots) + 1);
  Bytes bytes = state.indexFile->readRecords(1, readable);
  const std::string_view records = bytes;
  std::size_t count = 0;
  while (count < kMaxSlots && !endsIndex(records.substr(count * length, length))) ++count;
  const std::string_view stop = records.substr(count * length, length);
  const bool strayStop = stop[0] != kEndMark && !allZero(stop);
  bytes.resize(count * length);
  scan.entries = ScannedEntries(length, std::move(bytes));
  addNumberingFaults(state, scan);
  if (strayStop)
    scan.faults.push_back(slotText(state, count) + " is neither an entry nor the end record");
  return scan;
}

std::vector<std::string> databaseFaults(ProgramState& state) {
  IndexScan scan = readIndexScan(state);
  addDataFaults(state, scan);
  return scan.faults;
}

void addDataFaults(ProgramState& state, IndexScan& scan) {
  addPastBoundFault(dataPastBound(state), scan.faults);
  addAgreementFaults(state, scan);
  addEndFaults(state, static_cast<int>(scan.entries.size()), scan.faults);
}

std::vector<std::string> outsideRecordNotices(ProgramState& state, int count) {
  std::vector<std::string> notices;
  RecordPass data(*state.dataFile);
  const int last = dataRecordsInFile(state);
  for (int number = count + 2; number <= last; ++number)
    if (kindOf(data.view(number)) == RecordKind::Live)
      notices.push_back(dataName(state) + " data record " + std::to_string(number) +
                        " lies past the end record and holds a record that no entry names: it is "
                        "outside the database and kept (kartei --repair would take it in)");
  return notices;
}

namespace {

// The last data record that holds anything but an end record or zeros.
int lastStoredRecord(ProgramState& state) {
  RecordPass data(*state.dataFile);
  int last = 0;
  for (int number = 1; number <= dataRecordsInFile(state); ++number) {
    const RecordKind kind = kindOf(data.view(number));
    if (kind != RecordKind::End && kind != RecordKind::Empty) last = number;
  }
  return last;
}

// The number of data records that the .DTA holds whole.
int wholeDataRecords(ProgramState& state) {
  return static_cast<int>(state.dataFile->size() /
                          static_cast<std::uint64_t>(state.recordLength + 1));
}

// A .DTA of which not one whole record up to `count` is live or deleted
// does not hold records of the layout's length: a repair would take its
// bytes apart wrongly. A last record cut short by the end of the file is
// no such sign: every record before it ends where the layout says.
void refuseForeignLength(ProgramState& state, int count) {
  RecordPass data(*state.dataFile);
  const int whole = std::min(count, wholeDataRecords(state));
  bool anyRecord = false;
  for (int number = 1; number <= whole && !anyRecord; ++number) {
    const RecordKind kind = kindOf(data.view(number));
    anyRecord = kind == RecordKind::Live || kind == RecordKind::Deleted;
  }
  if (count == 0 || anyRecord) return;
  const auto length = static_cast<std::uint64_t>(state.recordLength + 1);
  const std::uint64_t size = state.dataFile->size();
  failWithDetail(FailureKind::DamagedDatabase,
                 state.baseName + ".HDR makes data records of " + std::to_string(length) +
                     " bytes, but " + dataName(state) + " (" + std::to_string(size) +
                     " bytes) does not hold records of that length: nothing is changed");
}

// The bytes of a record for a line of text: characters below a blank and
// above "~" as {#n}.
std::string shownBytes(std::string_view record) {
  std::string shown = "\"";
  for (char c : record) {
    const auto code = static_cast<unsigned char>(c);
    shown += code < ' ' || code > '~' ? "{#" + std::to_string(code) + "}" : std::string(1, c);
  }
  return shown + "\"";
}

// The order of the rebuilt index: the data records that sound entries of
// the old index name, in the old order, then the rest by number.
std::vector<int> rebuiltOrder(const ScannedEntries& oldEntries, int count) {
  std::vector<bool> named(static_cast<std::size_t>(count) + 1, false);
  std::vector<int> order;
  for (std::size_t i = 0; i < oldEntries.size(); ++i) {
    const int number = spelledRecordNumber(oldEntries[i]);
    if (number < 1 || number > count || named[static_cast<std::size_t>(number)]) continue;
    named[static_cast<std::size_t>(number)] = true;
    order.push_back(number);
  }
  for (int number = 1; number <= count; ++number)
    if (!named[static_cast<std::size_t>(number)]) order.push_back(number);
  return order;
}

// The entries of the rebuilt index for the data records in `order`, its
// end record after them, and the bytes of the records set aside; counts
// them in `outcome`.
struct Rebuilt {
  Bytes index;
  Bytes setAside;
};
Rebuilt rebuild(ProgramState& state, const std::vector<int>& order, RepairOutcome& outcome) {
  RecordPass data(*state.dataFile);
  const int whole = wholeDataRecords(state);
  Rebuilt rebuilt;
  for (int number : order) {
    const std::string record = data.read(number);
    std::string entry = indexEntryFor(state, record, number);
    const RecordKind kind = kindOf(record);
    if (kind == RecordKind::Live) {
      ++outcome.kept;
    } else {
      entry[0] = kFreeMark;
      if (kind == RecordKind::Deleted) {
        ++outcome.freed;
      } else {
        // A record cut short by the end of the file: the bytes it has.
        const bool cut = number > whole;
        const std::string kept =
            cut ? record.substr(0, state.dataFile->size() % record.size()) : record;
        outcome.setAside.push_back({number, shownBytes(kept), cut});
        rebuilt.setAside += kept;
      }
    }
    rebuilt.index += entry;
  }
  rebuilt.index += indexEndRecord(state);
  rebuilt.index.resize(static_cast<std::size_t>(wholeBlocks(rebuilt.index.size())), '\0');
  return rebuilt;
}

}  // namespace

RepairOutcome repairDatabase(ProgramState& state) {
  const int count = lastStoredRecord(state);
  refuseForeignLength(state, count);
  const std::vector<int> order = rebuiltOrder(readIndexScan(state).entries, count);
  RepairOutcome outcome;
  const auto [index, setAside] = rebuild(state, order, outcome);

  // Every name is chosen before anything is written.
  const Disk& disk = state.platform.disk;
  // A missing index is opened empty for the repair: an empty one holds
  // nothing to keep.
  const bool hadIndex = state.indexFile->size() > 0;
  if (hadIndex) outcome.backup = freeKeptName(state, KeptSeries::OldIndex);
  if (!setAside.empty()) outcome.setAsideFile = freeKeptName(state, KeptSeries::SetAside);
  // The bytes set aside are safe before a free entry lets an ADD reuse them.
  if (!setAside.empty()) disk.replaceWhole(outcome.setAsideFile, setAside);
  if (hadIndex) disk.copyFile(indexName(state), outcome.backup, largestIndexFile(state));
  if (count > 0 && state.dataFile->read(count + 1) != dataEndRecord(state)) {
    DatabaseChange change(state);
    change.writeData(count + 1, dataEndRecord(state));
    change.commit();
  }
  // No power cut may bring back the journal of the change above over the
  // new index.
  state.journal->settle();
  state.closeAllFiles();
  disk.replaceWhole(indexName(state), index);
  outcome.slots = static_cast<int>(order.size());
  return outcome;
}

}  // namespace kartei
