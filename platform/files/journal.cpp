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

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// The journal as an opening finds it: its bytes, or the finding that makes
// it none to read (nothing there, or a refusal).
struct Journal::Found {
  JournalFinding finding;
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
  if (size > largestJournal(rules_))
    return refused("it is " + decimal(size) + " bytes long, more than the journal of one change " +
                   "of any database (" + decimal(largestJournal(rules_)) + ")");
  return {{}, file->readAt(0, static_cast<std::size_t>(size), where)};
}

JournalFinding Journal::inspect(Where where) const {
  const Found found = find(where);
  if (!found.bytes) return found.finding;
  return Rollback(disk_, baseName_, rules_, *found.bytes, RandomAccessFile::Mode::ReadOnly, where)
      .finding();
}

JournalState Journal::recover(Where where) {
  file_.reset();
  const Found found = find(where);
  JournalFinding finding = found.finding;
  if (found.bytes) {
    Rollback rollback(disk_, baseName_, rules_, *found.bytes, RandomAccessFile::Mode::OpenExisting,
                      where);
    finding = rollback.finding();
    if (finding.state == JournalState::Complete) rollback.apply(subject(), where);
  }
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
  if (!file_ || holdsChange_) return;
  file_.reset();
  // A power cut may bring the journal back: emptied, it is read as
  // nothing; whole, it holds a change that its files hold wholly, which the
  // next opening finds done (the files replaced whole since are settled).
  disk_.removeHidden(path_, where);
}

void Journal::settle(Where where) {
  if (holdsChange_) fail(FailureKind::IllegalFunctionCall, where);
  if (file_) {
    file_.reset();
    disk_.removeHidden(path_, where);
  }
  disk_.syncDirectoryOf(baseName_, where);
}

void Journal::record(std::string_view bytes, Where where) {
  // A change whose commit failed half-way stands in the journal until the
  // next opening rolls it back: no later change may write over it.
  if (holdsChange_) fail(FailureKind::IllegalFunctionCall, where);
  if (!file_) {
    openFile(file_, RandomAccessFile::Mode::CreateNew, where);
    // The journal's name must outlast a power cut before any change does,
    // and so does every name removed beside it before (a check stamp).
    disk_.syncDirectoryOf(baseName_, where);
  }
  holdsChange_ = true;
  // The journal may still hold the last change, which its files commit: a
  // longer one is cut to the new length, and the one flush makes that and
  // the new bytes durable together, so no tail of it outlasts the flush.
  // (Until then a cut leaves the old journal, whose change is done, or
  // bytes that fail the checksum.)
  file_->writeAt(0, bytes, where);
  if (length_ > bytes.size()) file_->truncateTo(bytes.size(), where);
  length_ = bytes.size();
  file_->flush(where);
}

void Journal::finish(bool durable, Where where) {
  holdsChange_ = false;
  if (!durable) return;
  file_->truncateTo(0, where);
  file_->flush(where);
  length_ = 0;
}

RecordShape Journal::shapeBefore(const std::vector<JournalledFile>& covered, Where where) const {
  for (const JournalledFile& file : covered)
    if (file.tag == kLayoutTag) {
      const std::uint64_t size = file.file->size(where);
      if (size > rules_.largestLayout) return {};
      return shapeOfLayout(file.file->readAt(0, static_cast<std::size_t>(size), where), rules_);
    }
  return shapeOfLayout(layoutOnDisk(disk_, baseName_, rules_, where), rules_);
}

FileChange::FileChange(Journal& journal, std::vector<JournalledFile> files,
                       std::optional<RecordShape> shape)
    : journal_(journal), files_(std::move(files)), shape_(shape) {}

void FileChange::write(char tag, std::uint64_t offset, std::string_view bytes) {
  std::map<std::uint64_t, std::string>& runs = writes_[tag];
  // The runs that overlap or touch the new bytes become one run with them,
  // the new bytes written last: a later write wins.
  std::uint64_t start = offset;
  std::uint64_t end = offset + bytes.size();
  auto first = runs.upper_bound(offset);
  if (first != runs.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset)
    --first;
  auto last = first;
  for (; last != runs.end() && last->first <= end; ++last) {
    start = std::min(start, last->first);
    end = std::max(end, last->first + last->second.size());
  }
  // Bytes within one run or just past its end (records written one after
  // another) change that run in place, so that a change of many records
  // costs no more than their bytes.
  if (first != last && std::next(first) == last && first->first <= offset) {
    std::string& run = first->second;
    const auto at = static_cast<std::size_t>(offset - first->first);
    if (at + bytes.size() > run.size()) run.resize(at + bytes.size());
    run.replace(at, bytes.size(), bytes);
    return;
  }
  std::string merged(static_cast<std::size_t>(end - start), '\0');
  for (auto run = first; run != last; ++run)
    merged.replace(static_cast<std::size_t>(run->first - start), run->second.size(), run->second);
  merged.replace(static_cast<std::size_t>(offset - start), bytes.size(), bytes);
  runs.erase(first, last);
  runs.emplace(start, std::move(merged));
}

void FileChange::setLength(char tag, std::uint64_t length, bool exactly) {
  auto [it, added] = lengths_.try_emplace(tag, length, exactly);
  if (added) return;
  if (exactly)
    it->second = {length, true};
  else
    it->second.first = std::max(it->second.first, length);
}

bool FileChange::isEmpty() const { return writes_.empty() && lengths_.empty(); }

std::uint64_t FileChange::newLength(char tag, std::uint64_t oldLength) const {
  std::uint64_t length = oldLength;
  if (auto writes = writes_.find(tag); writes != writes_.end() && !writes->second.empty()) {
    const auto& [offset, bytes] = *writes->second.rbegin();
    length = std::max(length, offset + bytes.size());
  }
  if (auto set = lengths_.find(tag); set != lengths_.end())
    length = set->second.second ? set->second.first : std::max(length, set->second.first);
  return length;
}

std::vector<std::pair<std::uint64_t, std::string_view>> FileChange::runsWithin(
    char tag, std::uint64_t length) const {
  std::vector<std::pair<std::uint64_t, std::string_view>> runs;
  const auto writes = writes_.find(tag);
  if (writes == writes_.end()) return runs;
  for (const auto& [offset, bytes] : writes->second)
    if (offset < length)
      runs.emplace_back(
          offset, std::string_view(bytes).substr(0, static_cast<std::size_t>(length - offset)));
  return runs;
}

bool FileChange::fitsCommitByFiles(const std::vector<std::uint64_t>& newLengths) const {
  std::uint64_t written = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].tag == kLayoutTag) return false;
    for (const auto& run : runsWithin(files_[i].tag, newLengths[i])) written += run.second.size();
  }
  return written <= kLargestCopiedChange;
}

std::string FileChange::journalBytes(const std::vector<std::uint64_t>& oldLengths,
                                     const std::vector<std::uint64_t>& newLengths, bool byFiles,
                                     const OverwrittenBytes& overwritten, Where where) const {
  const std::string name = storedNameOf(journal_.baseName_);
  const RecordShape shape = shape_ ? *shape_ : journal_.shapeBefore(files_, where);
  std::string bytes(kJournalMark);
  putNumber(bytes, name.size(), kNameLengthBytes);
  bytes += name;
  putNumber(bytes, shape.recordBytes, kShapeBytes);
  putNumber(bytes, shape.entryBytes, kShapeBytes);
  putNumber(bytes, byFiles ? 1 : 0, kCommitPointBytes);
  putNumber(bytes, files_.size(), kFileCountBytes);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    bytes += files_[i].tag;
    putNumber(bytes, oldLengths[i], kLengthBytes);
    putNumber(bytes, newLengths[i], kLengthBytes);
  }
  const std::size_t countAt = bytes.size();
  putNumber(bytes, 0, kCountBytes);
  std::uint64_t pieces = 0;
  auto save = [&](const JournalledFile& file, std::uint64_t offset, std::uint64_t length) {
    const auto read = overwritten.find({file.tag, offset});
    if (read != overwritten.end() && read->second.size() == length)
      putPiece(bytes, file.tag, offset, read->second);
    else
      putPiece(bytes, file.tag, offset,
               file.file->readAt(offset, static_cast<std::size_t>(length), where));
    ++pieces;
  };
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::uint64_t old = oldLengths[i];
    for (const auto& [offset, written] : runsWithin(files_[i].tag, newLengths[i]))
      if (offset < old)
        save(files_[i], offset, std::min<std::uint64_t>(written.size(), old - offset));
    // What a cut takes away goes in too, so that a rollback gives it back.
    if (newLengths[i] < old) save(files_[i], newLengths[i], old - newLengths[i]);
  }
  std::string count;
  putNumber(count, pieces, kCountBytes);
  bytes.replace(countAt, kCountBytes, count);
  std::string runs;
  std::uint64_t runCount = 0;
  for (std::size_t i = 0; byFiles && i < files_.size(); ++i)
    for (const auto& [offset, written] : runsWithin(files_[i].tag, newLengths[i])) {
      putPiece(runs, files_[i].tag, offset, written);
      ++runCount;
    }
  putNumber(bytes, runCount, kCountBytes);
  bytes += runs;
  putNumber(bytes, checksumOf(bytes), kChecksumBytes);
  return bytes;
}

void FileChange::commit(CommitPoint point, Where where) {
  if (isEmpty()) return;
  std::vector<std::uint64_t> oldLengths;
  std::vector<std::uint64_t> newLengths;
  for (const JournalledFile& covered : files_) {
    oldLengths.push_back(covered.file->size(where));
    newLengths.push_back(newLength(covered.tag, oldLengths.back()));
    requireWithinBounds(covered, std::max(oldLengths.back(), newLengths.back()), where);
    covered.file->requireWritable(where);
  }
  const bool byFiles = point == CommitPoint::Files && fitsCommitByFiles(newLengths);
  const OverwrittenBytes overwritten = byFiles ? dropUnchangedRuns(oldLengths, where)
                                               : OverwrittenBytes();
  if (changesNothing(oldLengths, newLengths)) {
    writes_.clear();
    lengths_.clear();
    return;
  }
  journal_.record(journalBytes(oldLengths, newLengths, byFiles, overwritten, where), where);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    RandomAccessFile& file = *files_[i].file;
    const auto runs = runsWithin(files_[i].tag, newLengths[i]);
    if (runs.empty() && newLengths[i] == oldLengths[i]) continue;
    for (const auto& [offset, bytes] : runs) file.writeAt(offset, bytes, where);
    file.truncateTo(newLengths[i], where);
    file.flush(where);
  }
  // Committed by its files, the change is done here: its journal, left
  // whole, tells a later opening only that.
  journal_.finish(!byFiles, where);
  writes_.clear();
  lengths_.clear();
}

FileChange::OverwrittenBytes FileChange::dropUnchangedRuns(
    const std::vector<std::uint64_t>& oldLengths, Where where) {
  OverwrittenBytes overwritten;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const auto writes = writes_.find(files_[i].tag);
    if (writes == writes_.end()) continue;
    for (auto run = writes->second.begin(); run != writes->second.end();) {
      const auto& [offset, bytes] = *run;
      if (offset >= oldLengths[i]) {
        ++run;
        continue;
      }
      const auto length = std::min<std::uint64_t>(bytes.size(), oldLengths[i] - offset);
      Bytes old = files_[i].file->readAt(offset, static_cast<std::size_t>(length), where);
      if (old == bytes) {
        run = writes->second.erase(run);
        continue;
      }
      overwritten.emplace(std::pair(files_[i].tag, offset), std::move(old));
      ++run;
    }
  }
  return overwritten;
}

bool FileChange::changesNothing(const std::vector<std::uint64_t>& oldLengths,
                                const std::vector<std::uint64_t>& newLengths) const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (newLengths[i] != oldLengths[i] || !runsWithin(files_[i].tag, newLengths[i]).empty())
      return false;
  return true;
}

void FileChange::requireWithinBounds(const JournalledFile& covered, std::uint64_t length,
                                     Where where) const {
  const std::uint64_t largest = largestLength(journal_.rules_, covered.tag);
  if (length > largest)
    failWithMessage(FailureKind::FileTooLarge,
                    covered.file->subject() + " would be " + decimal(length) +
                        " bytes long, more than any database's (" + decimal(largest) + ")",
                    where);
}

}  // namespace kartei
