/*
 * Makes a change of several files hold wholly or not at all across a crash: the bytes about to be
 * overwritten or cut off are saved in a hidden journal and flushed before the first file is
 * written. FileChange gathers its writes in memory and does the work in commit, while
 * StreamedChange is told its places by willWrite, saves them in begin and then takes the bytes in
 * pieces until commit. Both pass through recordJournal, then settleFile, then Journal::finish. The
 * flag holdsChange_ is set when a recording starts and cleared by finish, so a change that failed
 * half-way keeps its journal. Journal::recover then uses or refuses what an earlier run left.
 */
#include "platform/files/journal.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/files/journal_bytes.h"
#include "platform/files/journal_rollback.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kSetAsideSuffix = ".kept";

// Inside single quotes the shell takes each character as it stands except the quote itself, so a
// quote closes the text, is added escaped, and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The first of `runs` (in the order of their offsets) that begins past `offset`.
template <typename Runs>
auto firstPast(Runs& runs, std::uint64_t offset) {
  // With runs at 0, 10 and 20, offset 10 gives the run at 20, so the run before the result is the
  // last one that begins at or before the offset.
  return std::upper_bound(runs.begin(), runs.end(), offset,
                          [](std::uint64_t at, const auto& run) { return at < run.first; });
}

// The runs of `runs` (in the order of their offsets, none overlapping or
// touching another, each ending at endOf(run)) that overlap or touch the
// place from `start` to `end`, as the range [first, last); `start` and
// `end` grow to take them all in.
template <typename Runs, typename EndOf>
auto touchingRuns(Runs& runs, std::uint64_t& start, std::uint64_t& end, EndOf endOf) {
  // One step back is enough, since runs that neither overlap nor touch leave only the nearest
  // earlier one able to reach `start`. For runs 0 to 4 and 10 to 14, a new place 4 to 10 touches
  // both, and the range grows to 0 to 14.
  auto first = firstPast(runs, start);
  if (first != runs.begin() && endOf(*std::prev(first)) >= start) --first;
  auto last = first;
  for (; last != runs.end() && last->first <= end; ++last) {
    start = std::min(start, last->first);
    end = std::max(end, endOf(*last));
  }
  return std::pair(first, last);
}

}  // namespace

// The journal as an opening finds it: its bytes, or the finding that makes
// it none to read (nothing there, or a refusal).
struct Journal::Found {
  JournalFinding finding;
  // Empty bytes are not the same as none: a journal of length 0 is still a file that recover has
  // to remove.
  std::optional<Bytes> bytes;
};

Journal::Journal(const Disk& disk, std::string_view baseName, const JournalRules& rules)
    : disk_(disk), baseName_(baseName), rules_(rules), path_(disk.hiddenPath(baseName, kSuffix)) {}

Journal::~Journal() = default;

std::string Journal::subject() const {
  return fileSubject(baseName_.substr(0, 2) + path_.filename().string(), path_);
}

std::string Journal::refusal(const std::string& fault) const {
  return subject() + " is never applied to " + baseName_ + ": " + fault;
}

std::string Journal::setAsideCommand() const {
  return "mv " + shellQuoted(path_.string()) + " " +
         shellQuoted(path_.string() + std::string(kSetAsideSuffix));
}

std::string Journal::setAsideAdvice(const JournalFinding& finding) const {
  return (finding.othersOwnIt ? "its owner or the directory's must set it aside: "
                              : "set it aside: ") +
         setAsideCommand();
}

void Journal::openFile(std::optional<RandomAccessFile>& into, RandomAccessFile::Mode mode,
                       Where where) const {
  into.emplace(disk_, path_, subject(), mode, where);
}

// The checks go from the outside in: the type of the name, then its owner, then the size, and only
// then the contents. Each refusal becomes a finding instead of an exception, so that inspect can
// report it and recover can raise it.
Journal::Found Journal::find(Where where) const {
  auto refused = [](std::string fault) {
    return Found{{JournalState::Refused, std::move(fault)}, std::nullopt};
  };
  switch (disk_.typeOf(path_, where)) {
    case EntryType::Missing:
      return {};
    case EntryType::Regular:
      break;
    case EntryType::Directory:
      return refused("it is a directory, not a journal");
    case EntryType::Link:
      return refused("it is a symbolic link, which is never followed");
    default:
      return refused("it is no regular file but a FIFO, a socket or a device");
  }
  if (std::string fault = disk_.strangeJournalFault(path_, baseName_, where); !fault.empty())
    return Found{{JournalState::Refused, std::move(fault), true}, std::nullopt};
  std::optional<RandomAccessFile> file;
  openFile(file, RandomAccessFile::Mode::ReadOnly, where);
  const std::uint64_t size = file->size(where);
  // The size is judged before the read, so a file too long to be a journal is refused without
  // being taken into memory.
  if (size > largestJournal(rules_))
    return refused("it is " + decimal(size) + " bytes long, more than the journal of one change " +
                   "of any database (" + decimal(largestJournal(rules_)) + ")");
  return {{}, file->readAt(0, static_cast<std::size_t>(size), where)};
}

// Judges the journal as recover does but with the files opened for reading only, and it neither
// applies nor removes anything.
JournalFinding Journal::inspect(Where where) const {
  const Found found = find(where);
  if (!found.bytes) return found.finding;
  return Rollback(disk_, baseName_, rules_, *found.bytes, RandomAccessFile::Mode::ReadOnly, where)
      .finding();
}

JournalState Journal::recover(Where where) {
  // This object's own opening of the journal is let go before the name is looked at afresh and
  // perhaps removed.
  file_.reset();
  const Found found = find(where);
  JournalFinding finding = found.finding;
  if (found.bytes) {
    Rollback rollback(disk_, baseName_, rules_, *found.bytes, RandomAccessFile::Mode::OpenExisting,
                      where);
    finding = rollback.finding();
    // Only a complete journal is applied. One in another state that is not refused touches no file
    // here and is simply removed below.
    if (finding.state == JournalState::Complete) rollback.apply(subject(), where);
  }
  // Raised before the removal, so a refused journal stays on the disk for the user to set aside
  // with the command in the message.
  if (finding.state == JournalState::Refused)
    throw Failure(FailureKind::DamagedDatabase, refusal(finding.fault), where,
                  subject() + " is kept as it is; to open " + baseName_ + " without it, " +
                      setAsideAdvice(finding));
  if (!found.bytes) return finding.state;
  // Once the files are as before the change (durable), or hold it wholly,
  // the journal goes.
  disk_.removeHidden(path_, where);
  disk_.syncDirectoryOf(baseName_, where);
  return finding.state;
}

void Journal::close(Where where) {
  // While a change is held the journal is its only way back, so it is left in place for the next
  // opening to find.
  if (!file_ || holdsChange_) return;
  file_.reset();
  // A power cut may bring the journal back: emptied, it is read as
  // nothing; whole, it holds a change that its files hold wholly, which the
  // next opening finds done (the files replaced whole since are settled).
  disk_.removeHidden(path_, where);
}

void Journal::settle(Where where) {
  // Unlike close, which passes over a held change in silence, this refuses it. The directory is
  // synced even when no journal was open, so that names removed earlier are durable too.
  if (holdsChange_) fail(FailureKind::IllegalFunctionCall, where);
  close(where);
  disk_.syncDirectoryOf(baseName_, where);
}

// The journal of one change, written from its start in pieces, each added
// to the checksum as it goes, and made durable with one flush, however long
// it is. Until that flush a power cut leaves the journal before (the last
// change, done) or bytes that fail the checksum: no change had begun.
class Journal::Recording {
 public:
  Recording(Journal& journal, Where where) : journal_(journal), where_(where) {
    // A change whose commit failed half-way stands in the journal until the
    // next opening rolls it back: no later change may write over it.
    if (journal_.holdsChange_) fail(FailureKind::IllegalFunctionCall, where);
    // The file stays open from one change to the next and is written over from its start, so the
    // cost of creating it and syncing the directory falls on the first change only.
    if (!journal_.file_) {
      journal_.openFile(journal_.file_, RandomAccessFile::Mode::CreateNew, where);
      // The journal's name must outlast a power cut before any change does,
      // and so does every name removed beside it before (a check stamp).
      journal_.disk_.syncDirectoryOf(journal_.baseName_, where);
    }
    // Set before the first byte is written. If anything from here to finish throws, the flag stays
    // set, which blocks later recordings and keeps close from removing the journal.
    journal_.holdsChange_ = true;
  }

  void put(std::string_view bytes) {
    checksum_ = checksumOf(bytes, checksum_);
    // What is held goes out first, so that the bytes reach the file in the order of the checksum.
    // With 60 KB held, another 10 KB would pass 64 KB: the 60 KB are written and the 10 KB are
    // held. A single piece above 64 KB is written directly, without being copied.
    if (held_.size() + bytes.size() > kPieceBytes) writeHeld();
    if (bytes.size() > kPieceBytes) {
      journal_.file_->writeAt(written_, bytes, where_);
      written_ += bytes.size();
    } else {
      held_ += bytes;
    }
  }

  // The `length` bytes of `file` at `offset`, which lie within it.
  void putFileBytes(const RandomAccessFile& file, std::uint64_t offset, std::uint64_t length) {
    // Read in pieces so that a long place never stands in memory whole: 150 KB go as 64, 64 and 22
    // KB.
    while (length > 0) {
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(length, kPieceBytes));
      const Bytes bytes = file.readAt(offset, piece, where_);
      // The length of the place is already in the journal, so a short read must fail; going on
      // would shift everything that follows it.
      if (bytes.size() != piece)
        failWithMessage(FailureKind::DiskMediaError,
                        file.subject() + " ended at " + decimal(offset + bytes.size()) +
                            " bytes while its change was saved",
                        where_);
      put(bytes);
      offset += piece;
      length -= piece;
    }
  }

  // The checksum, then the one flush. A longer journal before (the last
  // change's) is cut to this one's length in the same flush.
  void seal() {
    std::string seal;
    putNumber(seal, checksum_, kChecksumBytes);
    // Added to the held bytes directly, because put would count the checksum into itself.
    held_ += seal;
    writeHeld();
    if (journal_.length_ > written_) journal_.file_->truncateTo(written_, where_);
    // Remembered on the Journal beyond this recording: after a change committed by its files the
    // old bytes remain, and the next seal must know whether they reach past its own end. If 500
    // bytes stood there and 300 were written now, the file is cut to 300.
    journal_.length_ = written_;
    journal_.file_->flush(where_);
  }

 private:
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  void writeHeld() {
    journal_.file_->writeAt(written_, held_, where_);
    written_ += held_.size();
    held_.clear();
  }

  Journal& journal_;
  Where where_;
  // Put and counted in the checksum but not yet in the file; they belong at written_.
  std::string held_;
  std::uint64_t written_ = 0;
  std::uint32_t checksum_ = 0;
};

// A change committed by its files leaves the journal whole, and length_ with it, to be overwritten
// by the next one. Otherwise emptying the journal durably is the moment of commit: until then an
// opening would still find the old bytes and put them back. The files must therefore be flushed
// before this is called.
void Journal::finish(bool durable, Where where) {
  holdsChange_ = false;
  if (!durable) return;
  file_->truncateTo(0, where);
  file_->flush(where);
  length_ = 0;
}

// Must run before the change writes to its files, since it reads the layout that they still hold.
// When the layout is itself among the covered files it is read through that open file, and one
// longer than the rules allow gives an empty shape.
RecordShape Journal::shapeBefore(const std::vector<JournalledFile>& covered, Where where) const {
  for (const JournalledFile& file : covered)
    if (file.tag == kLayoutTag) {
      const std::uint64_t size = file.file->size(where);
      if (size > rules_.largestLayout) return {};
      return shapeOfLayout(file.file->readAt(0, static_cast<std::size_t>(size), where), rules_);
    }
  return shapeOfLayout(layoutOnDisk(disk_, baseName_, rules_, where), rules_);
}

// lengths_ runs parallel to files_, one entry for each file at the same index, as do the writes
// and places of the derived classes. The sizes come from files_ because the parameter has been
// moved from, so files_ has to be initialised first.
ChangeOfFiles::ChangeOfFiles(Journal& journal, std::vector<JournalledFile> files,
                             std::optional<RecordShape> shape)
    : journal_(journal), files_(std::move(files)), lengths_(files_.size()), shape_(shape) {}

// Methods that take a tag come through here, so a tag outside the covered files fails instead of
// being ignored.
std::size_t ChangeOfFiles::placeOf(char tag) const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (files_[i].tag == tag) return i;
  fail(FailureKind::IllegalFunctionCall);
}

// An exact length replaces whatever was asked before; a minimum only raises it. Minimums of 100
// and 80 leave 100. After an exact 50, a minimum of 80 makes the length 80, and it still counts as
// exact.
void ChangeOfFiles::setLength(char tag, std::uint64_t length, bool exactly) {
  AskedLength& asked = lengths_[placeOf(tag)];
  if (exactly || !asked.asked)
    asked = {true, length, exactly};
  else
    asked.length = std::max(asked.length, length);
}

// With an old length of 100 and writes up to 120, the result is 120 when nothing was asked, 200
// for a minimum of 200, and 60 for an exact 60, which cuts off the writes beyond it.
std::uint64_t ChangeOfFiles::newLength(char tag, std::uint64_t oldLength,
                                       std::uint64_t writtenEnd) const {
  const AskedLength& asked = lengths_[placeOf(tag)];
  const std::uint64_t length = std::max(oldLength, writtenEnd);
  if (!asked.asked) return length;
  return asked.exactly ? asked.length : std::max(length, asked.length);
}

// The order of the fields is the journal's format, so a change here needs the same change where
// journals are read. The head is put together before the Recording exists: if reading the layout
// fails, no change is marked as held and the journal before is untouched.
void ChangeOfFiles::recordJournal(const std::vector<std::uint64_t>& oldLengths,
                                  const std::vector<std::uint64_t>& newLengths, bool byFiles,
                                  const std::vector<SavedPlace>& saved,
                                  const OverwrittenBytes& known, std::uint64_t runCount,
                                  std::string_view runs, Where where) const {
  const std::string name = storedNameOf(journal_.baseName_);
  const RecordShape shape = shape_ ? *shape_ : journal_.shapeBefore(files_, where);
  std::string head(kJournalMark);
  putNumber(head, name.size(), kNameLengthBytes);
  head += name;
  putNumber(head, shape.recordBytes, kShapeBytes);
  putNumber(head, shape.entryBytes, kShapeBytes);
  putNumber(head, byFiles ? 1 : 0, kCommitPointBytes);
  putNumber(head, files_.size(), kFileCountBytes);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    head += files_[i].tag;
    putNumber(head, oldLengths[i], kLengthBytes);
    putNumber(head, newLengths[i], kLengthBytes);
  }
  putNumber(head, saved.size(), kCountBytes);
  Journal::Recording recording(journal_, where);
  recording.put(head);
  for (const SavedPlace& place : saved) {
    head.clear();
    putPieceHead(head, place.file->tag, place.offset, place.length);
    recording.put(head);
    // place.file points into files_, so the difference of the pointers is the file's index. The
    // search relies on `known` being sorted by file and then offset, the order in which
    // dropUnchangedRuns fills it.
    const auto file = static_cast<std::size_t>(place.file - files_.data());
    const auto read = std::lower_bound(
        known.begin(), known.end(), std::pair(file, place.offset),
        [](const KnownBytes& bytes, const std::pair<std::size_t, std::uint64_t>& at) {
          return std::pair(bytes.file, bytes.offset) < at;
        });
    // Bytes read already are used only when they cover the place exactly. A run of 80 old bytes in
    // a file being cut to 60 has a saved place of 60 bytes, so the lengths differ and the place is
    // read from the file again.
    if (read != known.end() && read->file == file && read->offset == place.offset &&
        read->bytes.size() == place.length)
      recording.put(read->bytes);
    else
      recording.putFileBytes(*place.file->file, place.offset, place.length);
  }
  head.clear();
  putNumber(head, runCount, kCountBytes);
  recording.put(head);
  recording.put(runs);
  recording.seal();
}

void ChangeOfFiles::addSavedPlaces(std::size_t i, std::uint64_t oldLength, std::uint64_t newLength,
                                   const Extents& written, std::vector<SavedPlace>& saved) const {
  // Bytes past the old end need no saving, as the old length in the journal tells that they were
  // not there. For a file going from 100 to 70 bytes with a write from 60 to 80, the write saves
  // 60 to 70 and the cut saves 70 to 100, so no byte is saved twice.
  const std::uint64_t kept = std::min(oldLength, newLength);
  for (const auto& [offset, end] : written)
    if (offset < kept) saved.push_back({&files_[i], offset, std::min(end, kept) - offset});
  if (newLength < oldLength) saved.push_back({&files_[i], newLength, oldLength - newLength});
}

void ChangeOfFiles::settleFile(std::size_t i, std::uint64_t oldLength, std::uint64_t newLength,
                               bool written, Where where) {
  // A file that was neither written nor changes its length is spared the flush.
  if (!written && newLength == oldLength) return;
  RandomAccessFile& file = *files_[i].file;
  file.truncateTo(newLength, where);
  file.flush(where);
}

void ChangeOfFiles::requireWithinBounds(const JournalledFile& covered, std::uint64_t length,
                                        Where where) const {
  // The bound itself is still allowed; only a longer file is refused.
  const std::uint64_t largest = largestLength(journal_.rules_, covered.tag);
  if (length > largest)
    failWithMessage(FailureKind::FileTooLarge,
                    covered.file->subject() + " would be " + decimal(length) +
                        " bytes long, more than any database's (" + decimal(largest) + ")",
                    where);
}

FileChange::FileChange(Journal& journal, std::vector<JournalledFile> files,
                       std::optional<RecordShape> shape)
    : ChangeOfFiles(journal, std::move(files), shape), writes_(files_.size()) {}

void FileChange::write(char tag, std::uint64_t offset, std::string_view bytes) {
  Runs& runs = writes_[placeOf(tag)];
  // The runs that overlap or touch the new bytes become one run with them,
  // the new bytes written last: a later write wins.
  std::uint64_t start = offset;
  std::uint64_t end = offset + bytes.size();
  const auto [first, last] =
      touchingRuns(runs, start, end, [](const auto& run) { return run.first + run.second.size(); });
  // Bytes within one run or just past its end (records written one after
  // another) change that run in place, so that a change of many records
  // costs no more than their bytes.
  if (first != last && std::next(first) == last && first->first <= offset) {
    std::string& run = first->second;
    // At most the run's size, because the run touches or overlaps the new bytes. Four bytes at 108
    // on a run of ten at 100 give 8, and the run grows to 12.
    const auto at = static_cast<std::size_t>(offset - first->first);
    if (at + bytes.size() > run.size()) run.resize(at + bytes.size());
    run.replace(at, bytes.size(), bytes);
    return;
  }
  // The zeros never survive: each run taken in touches or overlaps the new bytes, so together they
  // cover the whole stretch from start to end.
  std::string merged(static_cast<std::size_t>(end - start), '\0');
  for (auto run = first; run != last; ++run)
    merged.replace(static_cast<std::size_t>(run->first - start), run->second.size(), run->second);
  merged.replace(static_cast<std::size_t>(offset - start), bytes.size(), bytes);
  // The erasure gives the position where the merged run belongs, which keeps the runs sorted
  // without another search.
  const auto at = runs.erase(first, last);
  runs.emplace(at, start, std::move(merged));
}

// A length that was asked for counts even if the file already has it; changesNothing sorts that
// case out once the real lengths are known.
bool FileChange::isEmpty() const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (!writes_[i].empty() || lengths_[i].asked) return false;
  return true;
}

std::uint64_t FileChange::writtenEnd(char tag) const {
  const Runs& runs = writes_[placeOf(tag)];
  if (runs.empty()) return 0;
  // The runs are sorted and do not overlap, so the last one also ends furthest.
  return runs.back().first + runs.back().second.size();
}

// For a length of 100, a run from 90 to 120 is given as its first 10 bytes and a run at 100 is
// left out. The views point into writes_ and hold only until it is changed.
std::vector<std::pair<std::uint64_t, std::string_view>> FileChange::runsWithin(
    char tag, std::uint64_t length) const {
  std::vector<std::pair<std::uint64_t, std::string_view>> runs;
  for (const auto& [offset, bytes] : writes_[placeOf(tag)])
    if (offset < length)
      runs.emplace_back(
          offset, std::string_view(bytes).substr(0, static_cast<std::size_t>(length - offset)));
  return runs;
}

// Such a commit puts the new bytes in the journal beside the old ones, so it is kept to small
// changes, and a change that covers the layout file never takes it.
bool FileChange::fitsCommitByFiles(const std::vector<std::uint64_t>& newLengths) const {
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].tag == kLayoutTag) return false;
    for (const auto& run : runsWithin(files_[i].tag, newLengths[i])) written += run.second.size();
  }
  return written <= kLargestCopiedChange;
}

void FileChange::journalChange(const std::vector<std::uint64_t>& oldLengths,
                               const std::vector<std::uint64_t>& newLengths, bool byFiles,
                               const OverwrittenBytes& overwritten, Where where) const {
  std::vector<SavedPlace> saved;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    Extents written;
    for (const auto& [offset, bytes] : runsWithin(files_[i].tag, newLengths[i]))
      written.emplace_back(offset, offset + bytes.size());
    addSavedPlaces(i, oldLengths[i], newLengths[i], written, saved);
  }
  std::string runs;
  std::uint64_t runCount = 0;
  // Only a commit by files records the new bytes; otherwise the loop does not start, and the
  // journal says 0 runs.
  for (std::size_t i = 0; byFiles && i < files_.size(); ++i)
    for (const auto& [offset, written] : runsWithin(files_[i].tag, newLengths[i])) {
      putPiece(runs, files_[i].tag, offset, written);
      ++runCount;
    }
  recordJournal(oldLengths, newLengths, byFiles, saved, overwritten, runCount, runs, where);
}

// The order carries the guarantee: lengths are measured, the journal is made durable, the files
// are written and flushed, and only then is the journal finished. If a step after the recording
// has begun throws, the gathered writes and the held change both stay, and another commit is
// refused by the Recording.
void FileChange::commit(CommitPoint point, Where where) {
  if (isEmpty()) return;
  std::vector<std::uint64_t> oldLengths;
  std::vector<std::uint64_t> newLengths;
  measure(
      oldLengths, newLengths, [this](char tag) { return writtenEnd(tag); }, where);
  const bool byFiles = point == CommitPoint::Files && fitsCommitByFiles(newLengths);
  // The old bytes are read once for two uses: to drop runs that would change nothing, and to be
  // saved in the journal without a second read.
  const OverwrittenBytes overwritten =
      byFiles ? dropUnchangedRuns(oldLengths, where) : OverwrittenBytes();
  if (changesNothing(oldLengths, newLengths)) {
    clear();
    return;
  }
  journalChange(oldLengths, newLengths, byFiles, overwritten, where);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const auto runs = runsWithin(files_[i].tag, newLengths[i]);
    for (const auto& [offset, bytes] : runs) files_[i].file->writeAt(offset, bytes, where);
    settleFile(i, oldLengths[i], newLengths[i], !runs.empty(), where);
  }
  // Committed by its files, the change is done here: its journal, left
  // whole, tells a later opening only that.
  journal_.finish(!byFiles, where);
  clear();
}

// The covered files stay, so the same object can gather another change.
void FileChange::clear() {
  for (Runs& runs : writes_) runs.clear();
  std::fill(lengths_.begin(), lengths_.end(), AskedLength());
}

FileChange::OverwrittenBytes FileChange::dropUnchangedRuns(
    const std::vector<std::uint64_t>& oldLengths, Where where) {
  OverwrittenBytes overwritten;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    Runs& runs = writes_[i];
    for (auto run = runs.begin(); run != runs.end();) {
      const auto& [offset, bytes] = *run;
      // A run wholly past the old end has nothing to be compared with and nothing to save.
      if (offset >= oldLengths[i]) {
        ++run;
        continue;
      }
      const auto length = std::min<std::uint64_t>(bytes.size(), oldLengths[i] - offset);
      Bytes old = files_[i].file->readAt(offset, static_cast<std::size_t>(length), where);
      // A run that reaches past the old end never compares equal: ten bytes at 95 of a file of 100
      // are held against only five. Dropping equal runs therefore cannot alter the new lengths
      // measured before.
      if (old == bytes) {
        run = runs.erase(run);
        continue;
      }
      overwritten.push_back({i, offset, std::move(old)});
      ++run;
    }
  }
  return overwritten;
}

// Asked after unchanged runs were dropped, if they were. In a commit that is not by files, a run
// counts as a change even when its bytes equal the file's.
bool FileChange::changesNothing(const std::vector<std::uint64_t>& oldLengths,
                                const std::vector<std::uint64_t>& newLengths) const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (newLengths[i] != oldLengths[i] || !runsWithin(files_[i].tag, newLengths[i]).empty())
      return false;
  return true;
}

StreamedChange::StreamedChange(Journal& journal, std::vector<JournalledFile> files,
                               std::optional<RecordShape> shape)
    : ChangeOfFiles(journal, std::move(files), shape), places_(files_.size()) {}

void StreamedChange::willWrite(char tag, std::uint64_t offset, std::uint64_t length) {
  // Once begin has saved the old bytes, a place named later would be overwritten with no way back.
  if (begun_) fail(FailureKind::IllegalFunctionCall);
  if (length == 0) return;
  Extents& places = places_[placeOf(tag)];
  std::uint64_t start = offset;
  std::uint64_t end = offset + length;
  // A place that overlaps or touches the new one becomes one with it.
  const auto [first, last] =
      touchingRuns(places, start, end, [](const auto& place) { return place.second; });
  const auto at = places.erase(first, last);
  places.emplace(at, start, end);
}

std::uint64_t StreamedChange::placesEnd(char tag) const {
  const Extents& places = places_[placeOf(tag)];
  return places.empty() ? 0 : places.back().second;
}

bool StreamedChange::named(char tag, std::uint64_t offset, std::uint64_t length) const {
  const Extents& places = places_[placeOf(tag)];
  // Touching places were merged, so one place alone must hold the whole stretch. After 0 to 100
  // and 100 to 150 were named, 30 bytes at 120 pass, ending at 150, and 31 do not.
  auto place = firstPast(places, offset);
  if (place == places.begin()) return false;
  --place;
  return offset + length <= place->second;
}

void StreamedChange::begin(Where where) {
  if (begun_) fail(FailureKind::IllegalFunctionCall, where);
  measure(
      oldLengths_, newLengths_, [this](char tag) { return placesEnd(tag); }, where);
  std::vector<SavedPlace> saved;
  for (std::size_t i = 0; i < files_.size(); ++i)
    addSavedPlaces(i, oldLengths_[i], newLengths_[i], places_[i], saved);
  // The new bytes are not known yet, so no runs are recorded and the change can be committed only
  // by emptying the journal.
  recordJournal(oldLengths_, newLengths_, false, saved, {}, 0, {}, where);
  written_.assign(files_.size(), false);
  // Set last, so that write is refused until the journal is durable.
  begun_ = true;
}

void StreamedChange::write(char tag, std::uint64_t offset, std::string_view bytes, Where where) {
  if (!begun_ || !named(tag, offset, bytes.size())) fail(FailureKind::IllegalFunctionCall, where);
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (files_[i].tag == tag) {
      // Past a cut, nothing is written: the file ends there.
      const std::uint64_t kept = std::min<std::uint64_t>(
          bytes.size(), newLengths_[i] > offset ? newLengths_[i] - offset : 0);
      if (kept == 0) return;
      files_[i].file->writeAt(offset, bytes.substr(0, static_cast<std::size_t>(kept)), where);
      // Tells commit that this file needs a flush even if its length stays the same.
      written_[i] = true;
    }
}

void StreamedChange::commit(Where where) {
  if (!begun_) fail(FailureKind::IllegalFunctionCall, where);
  // Every file is settled before the journal is emptied. The other way round, a power cut could
  // leave half-written files with their old bytes gone.
  for (std::size_t i = 0; i < files_.size(); ++i)
    settleFile(i, oldLengths_[i], newLengths_[i], written_[i], where);
  journal_.finish(true, where);
  begun_ = false;
}

}  // namespace kartei
