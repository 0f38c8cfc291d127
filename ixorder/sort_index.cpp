#include "ixorder/sort_index.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/numbers.h"
#include "console/record_file.h"
#include "platform/files/database_files.h"
#include "platform/files/disk.h"
#include "records/index_files.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr int kProgressRow = 24;
constexpr int kProgressStep = 250;
// The data file is let go behind the pass in steps of this many bytes, so
// that the pass keeps little of a large file in memory.
constexpr std::size_t kReleaseStep = 256 * 1024;
constexpr int kNone = -1;

std::size_t at(int n) { return static_cast<std::size_t>(n); }

// The entries of the index as read, and the slots (from 0) of the live
// entries and of the free ones, both in slot order.
struct IndexEntries {
  explicit IndexEntries(ScannedEntries read) : scanned(std::move(read)) {
    for (std::size_t slot = 0; slot < scanned.size(); ++slot)
      (isFreeEntry(scanned[slot]) ? free : live).push_back(static_cast<int>(slot));
  }

  ScannedEntries scanned;
  std::vector<int> live;
  std::vector<int> free;
};

// The field to sort on: where it stands in each data record, its length,
// and whether it is numeric.
struct FieldToSort {
  FieldToSort(const ProgramState& state, int field)
      : place(placeOf(state, field)),
        length(state.fieldLength(field)),
        numeric(state.isNumericField(field)) {}

  std::size_t place;
  int length;
  bool numeric;

 private:
  static std::size_t placeOf(const ProgramState& state, int field) {
    const std::string record(at(state.recordLength), ' ');
    return static_cast<std::size_t>(fieldInRecord(state, record, field).data() - record.data());
  }
};

// The first bytes of a sort key, zeros past its end, made so that their
// order as unsigned bytes is the order asked for: most keys are told apart
// by them, and a sort by bytes compares nothing else.
constexpr std::size_t kPrefixBytes = 16;
using KeyPrefix = std::array<unsigned char, kPrefixBytes>;

// Turns the order of a prefix the other way round: the order of its bytes
// is reversed with each byte.
void reverseOrder(std::span<unsigned char> bytes) {
  for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(~byte);
}

// Eight bytes as a number whose order is theirs, the first the highest.
std::uint64_t numberOfBytes(std::span<const unsigned char, 8> bytes) {
  std::uint64_t number = 0;
  for (unsigned char byte : bytes) number = number << 8 | byte;
  return number;
}

// A live entry, by its place among the live entries (in slot order),
// beside the prefix of its key as two numbers whose order is that of the
// prefixes: sorted together, so that the sort reads nothing elsewhere.
struct KeyedEntry {
  std::uint64_t high = 0;  // bytes 0 to 7 of the prefix
  std::uint64_t low = 0;   // bytes 8 to 15
  int live = 0;

  KeyedEntry() = default;
  KeyedEntry(const KeyPrefix& prefix, int liveIn)
      : high(numberOfBytes(std::span(prefix).first<8>())),
        low(numberOfBytes(std::span(prefix).last<8>())),
        live(liveIn) {}
  bool alike(const KeyedEntry& other) const { return high == other.high && low == other.low; }
  bool before(const KeyedEntry& other) const {
    return high != other.high ? high < other.high : low < other.low;
  }
  // The byte of the prefix at `place` (0 to 15).
  unsigned byteAt(std::size_t place) const {
    return static_cast<unsigned>((place < 8 ? high : low) >> (8 * (7 - place % 8))) & 0xFFu;
  }
};

// The sort keys of the live entries, by their places among them: each
// one's prefix and, for a text whose prefix may not hold all of its key,
// the rest of the key, which orders texts alike in their prefixes. In byte
// order a text is its own key; in a language's collation the key is
// Collation::appendKey's. A number's prefix is a byte that puts a value
// too large to read ("Overflow") after every other in either order, then
// the value's eight bytes.
class SortKeys {
 public:
  SortKeys(std::size_t liveCount, const FieldToSort& field, SortOrder order,
           const Collation& collation)
      : keyed_(liveCount),
        numeric_(field.numeric),
        byteOrder_(collation.isByteOrder()),
        ascending_(order == SortOrder::Ascending),
        // What a text in byte order holds past its prefix.
        restLength_(field.numeric || !byteOrder_
                        ? 0
                        : at(field.length) - std::min(at(field.length), kPrefixBytes)),
        collation_(collation) {
    if (restLength_ > 0) kept_.assign(liveCount * restLength_, '\0');
    if (!numeric_ && !byteOrder_) places_.resize(liveCount);
  }

  // Notes `value`, the sort field in the data record of live entry `live`.
  void note(int live, std::string_view value) {
    KeyPrefix prefix{};
    if (numeric_) {
      noteNumber(prefix, readNumberInRange(value));
    } else {
      const std::string_view key = byteOrder_ ? keepRest(live, value) : keepKey(live, value);
      std::copy_n(key.begin(), std::min(key.size(), kPrefixBytes), prefix.begin());
      if (!ascending_) reverseOrder(prefix);
    }
    keyed_[at(live)] = KeyedEntry(prefix, live);
  }

  // Every live entry with its prefix, in their order; the keys keep only
  // what rest() needs.
  std::vector<KeyedEntry> takeKeyed() { return std::move(keyed_); }
  // What the key of live entry `live`, a text, holds past its prefix.
  std::string_view rest(int live) const {
    if (byteOrder_) return std::string_view(kept_).substr(at(live) * restLength_, restLength_);
    const auto [start, length] = places_[at(live)];
    return std::string_view(kept_)
        .substr(start, length)
        .substr(std::min<std::size_t>(length, kPrefixBytes));
  }
  // True when keys alike in their prefixes may differ in the rest.
  bool reachBeyondPrefixes() const { return restLength_ > 0 || longest_ > kPrefixBytes; }
  bool ascending() const { return ascending_; }

 private:
  // A text in byte order: its own key, whose rest is kept.
  std::string_view keepRest(int live, std::string_view text) {
    if (restLength_ > 0)
      text.substr(kPrefixBytes).copy(kept_.data() + at(live) * restLength_, restLength_);
    return text;
  }
  // A text in a language's collation: its key, kept whole.
  std::string_view keepKey(int live, std::string_view text) {
    const std::size_t start = kept_.size();
    collation_.appendKey(kept_, text);
    const std::string_view key = std::string_view(kept_).substr(start);
    places_[at(live)] = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(key.size())};
    longest_ = std::max(longest_, key.size());
    return key;
  }
  void noteNumber(KeyPrefix& prefix, std::optional<double> value) const {
    if (!value) {
      prefix[0] = 1;
      return;
    }
    // The bits of a double (-0 taken as 0) in the order of the values:
    // the sign turned over for one above zero, every bit for one below.
    const auto bits = std::bit_cast<std::uint64_t>(*value + 0.0);
    const std::uint64_t ordered = bits >> 63 != 0 ? ~bits : bits | std::uint64_t{1} << 63;
    for (std::size_t i = 0; i < sizeof ordered; ++i)
      prefix[1 + i] = static_cast<unsigned char>(ordered >> (8 * (sizeof ordered - 1 - i)));
    if (!ascending_) reverseOrder(std::span(prefix).subspan(1, sizeof ordered));
  }

  std::vector<KeyedEntry> keyed_;
  // The rests of texts in byte order, restLength_ bytes each by live entry;
  // or the keys of a collation whole, back to back in the order noted,
  // each where places_ says (its start and length).
  std::string kept_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> places_;
  std::size_t longest_ = 0;  // of the keys of a collation
  bool numeric_;
  bool byteOrder_;
  bool ascending_;
  std::size_t restLength_;
  const Collation& collation_;
};

void showProgress(ProgramState& state, int done, int total) {
  state.screen.moveTo(kProgressRow, 1);
  state.screen.putText("Read " + std::to_string(done) + " of " + std::to_string(total) +
                       " entries");
  // Nothing waits for a key while the entries are read, so the line is shown here.
  state.platform.display.show(state.cells);
}

// The live entry (by its place among them) that names each data record
// (from 1 to slotCount), kNone for those of the free entries. The opening
// has found every record from 1 to slotCount named once.
std::vector<int> liveEntriesByRecord(const IndexEntries& entries, int slotCount) {
  std::vector<int> liveOf(at(slotCount) + 1, kNone);
  for (std::size_t live = 0; live < entries.live.size(); ++live)
    liveOf.at(at(entryDataRecord(entries.scanned[at(entries.live[live])]))) =
        static_cast<int>(live);
  return liveOf;
}

// The `length` bytes at `start` of `file`, zeros past its end, as a record
// file reads them; `room` holds them when the file ends among them.
std::string_view bytesAt(std::string_view file, std::size_t start, std::size_t length,
                         std::string& room) {
  if (start + length <= file.size()) return file.substr(start, length);
  room.assign(length, '\0');
  if (start < file.size()) file.copy(room.data(), file.size() - start, start);
  return room;
}

std::unique_ptr<FileMapping> mapDataFile(const ProgramState& state) {
  const Disk& disk = state.platform.disk;
  const std::string name = databaseFileName(state.baseName, DatabaseFile::data);
  const std::filesystem::path path = disk.existingPath(name);
  std::unique_ptr<FileMapping> mapping;
  if (const int error = disk.fileSystem().mapForReading(path, mapping))
    failForErrno(error, fileSubject(name, path));
  return mapping;
}

// Notes the sort field of every live entry's data record, the data file
// read once in the order of its records, whatever order the index names
// them in; then closes the files.
void readSortField(ProgramState& state, const IndexEntries& entries, const FieldToSort& field,
                   SortKeys& keys) {
  const std::vector<int> liveOf = liveEntriesByRecord(entries, state.slotCount);
  const std::unique_ptr<FileMapping> data = mapDataFile(state);
  const std::string_view bytes = data->bytes();
  const std::size_t recordBytes = at(state.recordLength) + 1;
  std::string room;
  std::size_t released = 0;
  for (int record = 1; record <= state.slotCount; ++record) {
    const std::size_t start = at(record - 1) * recordBytes + field.place;
    if (const int live = liveOf[at(record)]; live != kNone)
      keys.note(live, bytesAt(bytes, start, at(field.length), room));
    if (record % kProgressStep == 0 || record == state.slotCount)
      showProgress(state, record, state.slotCount);
    if (start >= released + kReleaseStep) {
      data->releaseBefore(start);
      released = start;
    }
  }
  state.closeAllFiles();
}

// The first place at which a prefix of `run` differs from the first one;
// kPrefixBytes when all are alike. One pass, comparing nothing byte by byte.
std::size_t firstDifference(std::span<const KeyedEntry> run) {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (const KeyedEntry& keyed : run) {
    high |= keyed.high ^ run.front().high;
    low |= keyed.low ^ run.front().low;
  }
  if (high != 0) return static_cast<std::size_t>(std::countl_zero(high)) / 8;
  if (low != 0) return 8 + static_cast<std::size_t>(std::countl_zero(low)) / 8;
  return kPrefixBytes;
}

// Orders a short run by its prefixes, alike ones in the order they are in.
void insertionSort(std::span<KeyedEntry> run) {
  for (std::size_t i = 1; i < run.size(); ++i) {
    const KeyedEntry next = run[i];
    std::size_t j = i;
    for (; j > 0 && next.before(run[j - 1]); --j) run[j] = run[j - 1];
    run[j] = next;
  }
}

// Orders `run` by its prefixes, those alike in the order they are in: by
// the first byte in which they differ, each group of one byte there then
// by the bytes after it. Runs of one prefix throughout (a city, a state)
// are told by one pass and kept. `room` is as long as the run.
void sortByPrefixes(std::span<KeyedEntry> run, std::span<KeyedEntry> room) {
  constexpr std::size_t kShortRun = 32;
  if (run.size() <= kShortRun) return insertionSort(run);
  const std::size_t place = firstDifference(run);
  if (place == kPrefixBytes) return;
  // The group of byte b there lies from ends[b] to ends[b + 1].
  std::array<std::size_t, 257> ends{};
  for (const KeyedEntry& keyed : run) ++ends[keyed.byteAt(place) + 1];
  for (std::size_t byte = 1; byte < ends.size(); ++byte) ends[byte] += ends[byte - 1];
  std::array<std::size_t, 256> next{};
  std::copy_n(ends.begin(), next.size(), next.begin());
  for (const KeyedEntry& keyed : run) room[next[keyed.byteAt(place)]++] = keyed;
  std::copy(room.begin(), room.end(), run.begin());
  for (std::size_t byte = 0; byte < next.size(); ++byte) {
    const std::size_t length = ends[byte + 1] - ends[byte];
    if (length > 1)
      sortByPrefixes(run.subspan(ends[byte], length), room.subspan(ends[byte], length));
  }
}

// Orders a run of live entries alike in their prefixes by the rest of
// their keys, equal keys in the order they are in. A run of one key
// throughout is told by one pass and kept.
void orderByRests(std::span<KeyedEntry> run, const SortKeys& keys) {
  const std::string_view head = keys.rest(run.front().live);
  if (std::all_of(run.begin(), run.end(),
                  [&](const KeyedEntry& keyed) { return keys.rest(keyed.live) == head; }))
    return;
  // Keys compare their bytes as unsigned char.
  std::sort(run.begin(), run.end(), [&keys](const KeyedEntry& a, const KeyedEntry& b) {
    const int rest = keys.rest(a.live).compare(keys.rest(b.live));
    if (rest != 0) return keys.ascending() == (rest < 0);
    return a.live < b.live;
  });
}

// Puts the live slots in the order of their keys, equal keys in slot order
// (the order they are in): by their prefixes, then each run alike in them
// by the rest.
void orderLiveEntries(std::vector<int>& live, SortKeys& keys) {
  std::vector<KeyedEntry> keyed = keys.takeKeyed();
  std::vector<KeyedEntry> room(keyed.size());
  sortByPrefixes(keyed, room);
  for (std::size_t first = 0; first < keyed.size() && keys.reachBeyondPrefixes();) {
    std::size_t end = first + 1;
    while (end < keyed.size() && keyed[end].alike(keyed[first])) ++end;
    if (end - first > 1) orderByRests(std::span(keyed).subspan(first, end - first), keys);
    first = end;
  }
  std::vector<int> ordered(live.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) ordered[i] = live[at(keyed[i].live)];
  live.swap(ordered);
}

void writeIndex(const ProgramState& state, const IndexEntries& entries) {
  Bytes bytes;
  bytes.reserve(at(state.slotCount + 1) * at(state.indexEntryLength) + kBlockSize);
  for (int slot : entries.live) bytes += entries.scanned[at(slot)];
  for (int slot : entries.free) bytes += entries.scanned[at(slot)];
  bytes += indexEndRecord(state);
  // The file keeps the whole blocks of a record file, the rest zeros.
  bytes.resize(static_cast<std::size_t>(wholeBlocks(bytes.size())), '\0');
  state.platform.disk.replaceWhole(databaseFileName(state.baseName, DatabaseFile::index), bytes);
}

}  // namespace

void sortIndex(ProgramState& state, ScannedEntries scanned, int field, SortOrder order,
               const Collation& collation) {
  IndexEntries entries(std::move(scanned));
  const FieldToSort toSort(state, field);
  SortKeys keys(entries.live.size(), toSort, order, collation);
  readSortField(state, entries, toSort, keys);
  orderLiveEntries(entries.live, keys);
  writeIndex(state, entries);
  // The free entries follow the live ones.
  state.firstFreeSlot =
      entries.free.empty() ? state.slotCount : static_cast<int>(entries.live.size()) + 1;
}

}  // namespace kartei
