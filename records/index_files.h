// The data file (.DTA) and the index file (.INX) of a database.
//
// DataRecord, recordLength + 1 bytes:
//   live     the field values in layout order, each filled with blanks to
//            its length, then CR (0x0D)
//   deleted  recordLength bytes "/", then CR
//   end      "\", then recordLength - 1 blanks, then a blank
// IndexEntry, indexEntryLength = 2 * fieldCount + 4 bytes:
//   live     the first two characters of every field's value, then the data
//            record number as four digits (0001 to 9999)
//   free     a live entry whose first byte is "/" (the rest unchanged)
//   end      "\", then 2 * fieldCount + 3 blanks
// Example: fields of lengths 10, 8 and 6 holding SMITH, BOSTON and 12.50,
// stored as data record 7:
//   data  "SMITH     BOSTON  12.50 \r"   (25 bytes)
//   index "SMBO120007"                  (10 bytes)
//
// Invariants: slots 1 to slotCount hold live or free entries; once a record
// has been stored, index slot and data record slotCount + 1 hold end records;
// the data record numbers of slots 1 to slotCount are 1 to slotCount, each
// once; no free entry lies below firstFreeSlot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/program_state.h"
#include "platform/files/journal.h"

namespace kartei {

// One change of the open database's .DTA and .INX, done wholly or not at all
// through its journal (platform/files/journal.h): the records and entries written
// are collected, and commit() puts them on the disk, durable. The files
// grow in whole blocks as RecordFile's do. Data records past slotCount lie
// outside the database until the change puts its own there: those it
// writes over that hold anything (not zeros, the data end record or a
// deleted record) first go whole to the set-aside series
// (records/set_aside.h), so that no byte stored there is lost either.
class DatabaseChange {
 public:
  explicit DatabaseChange(ProgramState& state);
  void writeData(int record, std::string_view bytes);
  void writeIndex(int slot, std::string_view entry);
  void commit();

 private:
  static void stage(FileChange& change, char tag, const RecordFile& file, int r,
                    std::string_view bytes);

  ProgramState& state_;
  FileChange change_;
  int outsideFirst_ = 0;  // the lowest and highest data record written past
  int outsideLast_ = 0;   // slotCount; 0 for none
};

inline constexpr char kFreeMark = '/';
inline constexpr char kEndMark = '\\';

// Entries of an index as one pass read them, back to back in one block of
// bytes (ten thousand entries are one allocation, not ten thousand); entry
// i (from 0) is that of slot i + 1. Every entry is entryLength bytes long.
class ScannedEntries {
 public:
  explicit ScannedEntries(std::size_t entryLength) : length_(entryLength) {}
  // The entries that `bytes` holds back to back (a whole number of them).
  ScannedEntries(std::size_t entryLength, std::string bytes)
      : length_(entryLength), bytes_(std::move(bytes)) {}

  std::size_t size() const { return bytes_.size() / length_; }
  // Entry i < size(), taken in place (a pass over every entry, the
  // opening's, asks for each one); valid until the next push_back.
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_.data() + i * length_, length_);
  }
  void reserve(std::size_t count) { bytes_.reserve(count * length_); }
  void push_back(std::string_view entry) { bytes_.append(entry, 0, length_); }
  // Puts `entry` in the place of entry i.
  void replace(std::size_t i, std::string_view entry) {
    bytes_.replace(i * length_, length_, entry, 0, length_);
  }

 private:
  std::size_t length_;
  std::string bytes_;
};

// How far an opening looks: at the numbering of the index alone (a
// database held since an opening that looked at all of it), or at the data
// records too.
enum class ScanDepth { Numbering, Whole };

// Counts the entries of the index up to its end into slotCount and notes the
// first free one in firstFreeSlot (slotCount when there is none); returns
// the entries of slots 1 to slotCount as read, for the rest of the opening.
// A database that breaks what a sound one keeps (index_scan.h) is not used:
// the failure "Damaged database" names the file, the place and the fault,
// and its detail says how to repair it; nothing is written.
ScannedEntries scanIndex(ProgramState& state, ScanDepth depth);
// The detail of a "Damaged database" failure: how to list the faults and
// how to repair.
std::string repairHint(std::string_view baseName);

// The slot of the first free one of `entries` (slots 1 to n), or n when none is free.
int firstFreeSlot(const ScannedEntries& entries);

// True for the record at which a scan of the index stops: one whose first
// byte is "\" or whose last byte is below "0" (zeros past the end included).
bool endsIndex(std::string_view record);

// The place of a new record: the first free entry from firstFreeSlot on, or
// slotCount + 1 at the end (and then the data end record is written at
// slotCount + 2 at once, a change of its own). Sets slotNo, dataRecordNo and firstFreeSlot.
// False, with nothing written or changed, when no entry is free and the index
// already holds kMaxSlots entries: a fifth digit has no room in an entry.
[[nodiscard]] bool pickAddSlot(ProgramState& state);

// Writes fieldValues as data record dataRecordNo and its entry at slot
// slotNo, moving both end records on when the record went at the end, as
// one change.
void storeRecord(ProgramState& state);

// The .HDR of a database being defined, and the bytes it is to hold.
struct NewLayout {
  RandomAccessFile* file;
  std::string_view bytes;
};

// The records that storeNewRecords stores, handed over one after another.
class NewRecords {
 public:
  virtual ~NewRecords() = default;
  // How many there are.
  virtual std::size_t count() const = 0;
  // The bytes of the next data record without its carriage return
  // (recordLength of them), valid until the next call.
  virtual std::string_view next() = 0;
};

// Stores new records where ADD would put them one after another: free
// entries from firstFreeSlot on, then at the end; the caller has made sure
// there is room. All of it is one change (a StreamedChange: the records
// go to the files as they come, in large pieces, none of them held), and
// with `layout` the .HDR written whole, so that a database being defined
// appears with its records or not at all. Returns the slots, in the order
// of the records.
std::vector<int> storeNewRecords(ProgramState& state, NewRecords& records,
                                 std::optional<NewLayout> layout = std::nullopt);

// The index entry of the current fieldValues and dataRecordNo.
std::string makeIndexEntry(const ProgramState& state);
// The index entry of the data record `dataRecord` (its bytes) stored as
// data record `number`: the first two characters of every field's value
// and the number as four digits.
std::string indexEntryFor(const ProgramState& state, std::string_view dataRecord, int number);

// Where the bytes of an index entry come from in its data record, found
// once for the layout so that a pass over every entry (the check at
// opening) does not work them out again for each one.
class EntryPlaces {
 public:
  explicit EntryPlaces(const ProgramState& state);
  // indexEntryFor(state, dataRecord, number).
  std::string entryFor(std::string_view dataRecord, int number) const;
  // True when the prefixes of `entry` (all of it but the number) are those
  // of `dataRecord`, a whole data record of the layout (recordLength + 1
  // bytes), compared in place, two bytes at a time.
  bool prefixesAgree(std::string_view entry, std::string_view dataRecord) const;

 private:
  // Where the prefix of one field stands in the data record and in the entry.
  struct Prefix {
    std::uint32_t inRecord;
    std::uint32_t inEntry;
  };
  std::vector<Prefix> pairs_;    // of the fields two characters long or more
  std::vector<Prefix> singles_;  // of the fields one character long: a blank follows
  std::size_t entryLength_;
};

// Fills the data record of the entry at `slot` with "/" and marks the entry
// free, as one change.
void deleteEntry(ProgramState& state, int slot);

// The index end record: "\" and indexEntryLength - 1 blanks.
std::string indexEndRecord(const ProgramState& state);
// The data end record: "\" and recordLength blanks.
std::string dataEndRecord(const ProgramState& state);
// A deleted data record: recordLength bytes "/" and a carriage return.
std::string deletedRecord(const ProgramState& state);

// The most bytes that the .DTA and the .INX of the layout hold in the
// largest database it can have: kMaxSlots records and the end record after
// them, in whole blocks. A larger file is damage, and nothing past that
// bound is ever read.
std::uint64_t largestDataFile(const ProgramState& state);
std::uint64_t largestIndexFile(const ProgramState& state);

// The index entry at `slot`.
std::string readIndexEntry(const ProgramState& state, int slot);
// The data record number an entry names (its last four characters, which
// must be digits: anything else is "Damaged database").
int entryDataRecord(std::string_view entry);
// What spelledRecordNumber gives for an entry whose last four characters
// are not four decimal digits.
inline constexpr int kNoDigits = -1;
// The number that the entry's last four characters spell, or kNoDigits.
int spelledRecordNumber(std::string_view entry);
bool isFreeEntry(std::string_view entry);
// True when the two characters that `entry` keeps for `field` agree with the
// first two characters of `text` (its one character when it has one). A
// record is read only for an entry that agrees.
bool entryPrefixAgrees(std::string_view entry, int field, std::string_view text);

}  // namespace kartei
