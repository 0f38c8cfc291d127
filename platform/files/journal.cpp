#include "platform/files/journal.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr std::string_view kMark = "KARTEIJ1";
constexpr std::string_view kSuffix = ".journal";
constexpr int kLengthBytes = 8;
constexpr int kCountBytes = 4;
constexpr int kChecksumBytes = 4;

void putNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t checksumOf(std::string_view bytes) {
  std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
  // zlib takes its lengths as unsigned int: a large journal goes in pieces.
  constexpr std::size_t kPiece = 1 << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(piece.data()),
                                             static_cast<uInt>(piece.size())));
  }
  return crc;
}

// The journal's bytes, read field by field; a read past the end leaves it
// not sound, and every read after that gives zeros.
class JournalReader {
 public:
  explicit JournalReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t number(int bytes) {
    const std::string_view field = take(static_cast<std::size_t>(bytes));
    std::uint64_t value = 0;
    for (std::size_t i = field.size(); i-- > 0;)
      value = value << 8 | static_cast<unsigned char>(field[i]);
    return value;
  }
  std::string_view take(std::size_t length) {
    if (!sound_ || bytes_.size() - at_ < length) {
      sound_ = false;
      return {};
    }
    const std::string_view field = bytes_.substr(at_, length);
    at_ += length;
    return field;
  }
  bool sound() const { return sound_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool sound_ = true;
};

struct SavedPiece {
  char tag;
  std::uint64_t offset;
  std::string_view bytes;
};

// What a complete journal holds.
struct SavedChange {
  std::vector<std::pair<char, std::uint64_t>> lengths;  // by file: tag, old length
  std::vector<SavedPiece> pieces;
};

bool isFileTag(char tag) { return tag == 'D' || tag == 'I' || tag == 'H'; }

// The change a journal's bytes save, or nothing when they are not a
// complete journal: too short, too long, of another mark or checksum.
std::optional<SavedChange> savedChangeOf(std::string_view bytes) {
  if (bytes.size() < kMark.size() + kChecksumBytes) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - kChecksumBytes);
  JournalReader checksum(bytes.substr(body.size()));
  if (!body.starts_with(kMark) || checksum.number(kChecksumBytes) != checksumOf(body))
    return std::nullopt;
  JournalReader reader(body.substr(kMark.size()));
  SavedChange change;
  for (auto files = reader.number(1); files > 0 && reader.sound(); --files) {
    const char tag = static_cast<char>(reader.number(1));
    change.lengths.emplace_back(tag, reader.number(kLengthBytes));
  }
  for (auto pieces = reader.number(kCountBytes); pieces > 0 && reader.sound(); --pieces) {
    SavedPiece piece{};
    piece.tag = static_cast<char>(reader.number(1));
    piece.offset = reader.number(kLengthBytes);
    piece.bytes = reader.take(static_cast<std::size_t>(reader.number(kCountBytes)));
    change.pieces.push_back(piece);
  }
  const bool tagsKnown =
      std::all_of(change.lengths.begin(), change.lengths.end(),
                  [](const auto& length) { return isFileTag(length.first); }) &&
      std::all_of(change.pieces.begin(), change.pieces.end(), [&](const SavedPiece& piece) {
        return std::any_of(change.lengths.begin(), change.lengths.end(),
                           [&](const auto& length) { return length.first == piece.tag; });
      });
  if (!reader.sound() || !reader.atEnd() || !tagsKnown) return std::nullopt;
  return change;
}

std::string_view extensionOf(char tag) {
  switch (tag) {
    case 'D':
      return ".DTA";
    case 'I':
      return ".INX";
    default:
      return ".HDR";
  }
}

// Puts back the old bytes and lengths that `saved` holds into the files of
// `baseName` it names, and makes them durable.
void rollBack(const Disk& disk, const std::string& baseName, const std::string& journalSubject,
              const SavedChange& saved, Where where) {
  std::map<char, RandomAccessFile> files;
  for (const auto& [tag, length] : saved.lengths) {
    const std::string name = baseName + std::string(extensionOf(tag));
    const std::filesystem::path path = disk.existingPath(name, where);
    const RandomAccessFile& file = files
                                       .try_emplace(tag, disk, path, fileSubject(name, path),
                                                    RandomAccessFile::Mode::OpenExisting, where)
                                       .first->second;
    if (!file.writable())
      failWithDetail(FailureKind::DiskWriteProtect,
                     baseName + " stands between two states: a command was cut short, and " +
                         journalSubject + ", which would roll it back, cannot be applied to " +
                         file.subject() + ", which may only be read",
                     where);
  }
  for (const SavedPiece& piece : saved.pieces)
    files.at(piece.tag).writeAt(piece.offset, piece.bytes, where);
  for (const auto& [tag, length] : saved.lengths) files.at(tag).truncateTo(length, where);
  for (auto& [tag, file] : files) file.flush(where);
}

}  // namespace

Journal::Journal(const Disk& disk, std::string_view baseName)
    : disk_(disk), baseName_(baseName), path_(disk.hiddenPath(baseName, kSuffix)) {}

Journal::~Journal() = default;

std::string Journal::subject() const {
  return fileSubject(baseName_.substr(0, 2) + path_.filename().string(), path_);
}

std::optional<Bytes> Journal::readBytes(Where where) const {
  if (!disk_.isOrdinaryFile(path_, where)) return std::nullopt;
  const RandomAccessFile file(disk_, path_, subject(), RandomAccessFile::Mode::ReadOnly, where);
  return file.readAt(0, static_cast<std::size_t>(file.size(where)), where);
}

JournalState Journal::inspect(Where where) const {
  const std::optional<Bytes> bytes = readBytes(where);
  if (!bytes || bytes->empty()) return JournalState::None;
  return savedChangeOf(*bytes) ? JournalState::Complete : JournalState::Partial;
}

JournalState Journal::recover(Where where) {
  file_.reset();
  const std::optional<Bytes> bytes = readBytes(where);
  if (!bytes) return JournalState::None;
  const std::optional<SavedChange> saved = savedChangeOf(*bytes);
  if (saved) rollBack(disk_, baseName_, subject(), *saved, where);
  // Once the files are as before the change (durable), the journal goes.
  disk_.removeHidden(path_, where);
  disk_.syncDirectoryOf(baseName_, where);
  return bytes->empty() ? JournalState::None
         : saved        ? JournalState::Complete
                        : JournalState::Partial;
}

void Journal::close(Where where) {
  if (!file_ || holdsChange_) return;
  const bool empty = file_->size(where) == 0;
  file_.reset();
  // A power cut may bring an emptied journal back: it is read as nothing.
  if (empty) disk_.removeHidden(path_, where);
}

void Journal::record(std::string_view bytes, Where where) {
  // A change whose commit failed half-way stands in the journal until the
  // next opening rolls it back: no later change may write over it.
  if (holdsChange_) fail(FailureKind::IllegalFunctionCall, where);
  if (!file_) {
    file_.emplace(disk_, path_, subject(), RandomAccessFile::Mode::Create, where);
    file_->truncateTo(0, where);
    // The journal's name must outlast a power cut before any change does.
    disk_.syncDirectoryOf(baseName_, where);
  }
  holdsChange_ = true;
  file_->writeAt(0, bytes, where);
  file_->flush(where);
}

void Journal::empty(Where where) {
  file_->truncateTo(0, where);
  file_->flush(where);
  holdsChange_ = false;
}

FileChange::FileChange(Journal& journal, std::vector<JournalledFile> files)
    : journal_(journal), files_(std::move(files)) {}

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

std::string FileChange::journalBytes(const std::vector<std::uint64_t>& oldLengths,
                                     Where where) const {
  std::string bytes(kMark);
  putNumber(bytes, files_.size(), 1);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    bytes += files_[i].tag;
    putNumber(bytes, oldLengths[i], kLengthBytes);
  }
  const std::size_t countAt = bytes.size();
  putNumber(bytes, 0, kCountBytes);
  std::uint64_t pieces = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const auto writes = writes_.find(files_[i].tag);
    if (writes == writes_.end()) continue;
    for (const auto& [offset, written] : writes->second) {
      if (offset >= oldLengths[i]) continue;  // past the old end: cut back, not restored
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(written.size(), oldLengths[i] - offset));
      bytes += files_[i].tag;
      putNumber(bytes, offset, kLengthBytes);
      putNumber(bytes, length, kCountBytes);
      bytes += files_[i].file->readAt(offset, length, where);
      ++pieces;
    }
  }
  std::string count;
  putNumber(count, pieces, kCountBytes);
  bytes.replace(countAt, kCountBytes, count);
  putNumber(bytes, checksumOf(bytes), kChecksumBytes);
  return bytes;
}

void FileChange::commit(Where where) {
  if (isEmpty()) return;
  std::vector<std::uint64_t> oldLengths;
  for (const JournalledFile& covered : files_) {
    oldLengths.push_back(covered.file->size(where));
    covered.file->requireWritable(where);
  }
  journal_.record(journalBytes(oldLengths, where), where);
  for (std::size_t i = 0; i < files_.size(); ++i) {
    RandomAccessFile& file = *files_[i].file;
    const std::uint64_t length = newLength(files_[i].tag, oldLengths[i]);
    const auto writes = writes_.find(files_[i].tag);
    const bool written = writes != writes_.end() && !writes->second.empty();
    if (!written && length == oldLengths[i]) continue;
    if (written)
      for (const auto& [offset, bytes] : writes->second) file.writeAt(offset, bytes, where);
    file.truncateTo(length, where);
    file.flush(where);
  }
  journal_.empty(where);
  writes_.clear();
  lengths_.clear();
}

}  // namespace kartei
