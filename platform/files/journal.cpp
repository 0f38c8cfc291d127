#include "platform/files/journal.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "platform/files/database_files.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr std::string_view kMark = "KARTEIJ3";
// The last release's journal, without commit point and runs: rolled back as
// before.
constexpr std::string_view kFormerMark = "KARTEIJ2";
constexpr std::string_view kMarkStem = "KARTEIJ";  // the mark of every version
constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kSetAsideSuffix = ".kept";
constexpr int kNameLengthBytes = 1;
constexpr int kShapeBytes = 2;
constexpr int kCommitPointBytes = 1;
constexpr int kFileCountBytes = 1;
constexpr int kTagBytes = 1;
constexpr int kLengthBytes = 8;
constexpr int kCountBytes = 4;
constexpr int kChecksumBytes = 4;
constexpr std::size_t kLargestName = 8;  // a DOS name
constexpr std::uint64_t kPieceHeadBytes = kTagBytes + kLengthBytes + kCountBytes;
// The bytes that a torn write leaves whole: each holds all of the old or all
// of the new.
constexpr std::uint64_t kSector = 512;

void putNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// A piece or a run: its file's tag, offset, length and bytes.
void putPiece(std::string& out, char tag, std::uint64_t offset, std::string_view bytes) {
  out += tag;
  putNumber(out, offset, kLengthBytes);
  putNumber(out, bytes.size(), kCountBytes);
  out += bytes;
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
  std::string_view take(std::uint64_t length) {
    if (!sound_ || bytes_.size() - at_ < length) {
      sound_ = false;
      return {};
    }
    const std::string_view field = bytes_.substr(at_, static_cast<std::size_t>(length));
    at_ += field.size();
    return field;
  }
  bool sound() const { return sound_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool sound_ = true;
};

struct SavedFile {
  char tag;
  std::uint64_t oldLength;
  std::uint64_t newLength;
};

struct SavedPiece {
  char tag;
  std::uint64_t offset;
  std::string_view bytes;
  std::uint64_t end() const { return offset + bytes.size(); }
};

// What a sealed journal holds, its views into the journal's bytes.
struct SavedChange {
  std::string_view name;
  RecordShape shape;
  bool byFiles = false;  // committed by its files, which then hold `runs`
  std::vector<SavedFile> files;
  std::vector<SavedPiece> pieces;
  std::vector<SavedPiece> runs;  // the bytes written
};

// What the bytes of a journal are: not sealed (Partial), sealed but no
// journal of this version (Refused, with the fault), or a change (Complete).
struct Decoded {
  JournalState state;
  std::string fault;
  SavedChange change;
};

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The most pieces a journal of `fileCount` files may hold.
std::uint64_t largestPieceCount(const JournalRules& rules, std::uint64_t fileCount) {
  return fileCount * (static_cast<std::uint64_t>(rules.largestRecordCount) + 1);
}

std::uint64_t largestLength(const JournalRules& rules, DatabaseFile file) {
  switch (file) {
    case DatabaseFile::data:
      return rules.largestData;
    case DatabaseFile::index:
      return rules.largestIndex;
    case DatabaseFile::layout:
      return rules.largestLayout;
  }
  return 0;
}

// The largest length of the file that `tag` names; 0 for a byte that is no tag.
std::uint64_t largestLength(const JournalRules& rules, char tag) {
  const std::optional<DatabaseFile> file = fileOfJournalTag(tag);
  return file ? largestLength(rules, *file) : 0;
}

// The most bytes the journal of one change can hold: every file of the
// largest database saved whole, in as many pieces as it can have.
std::uint64_t largestJournal(const JournalRules& rules) {
  std::uint64_t bytes = kMark.size() + kNameLengthBytes + kLargestName + 2 * kShapeBytes +
                        kCommitPointBytes + kFileCountBytes + 2 * kCountBytes + kChecksumBytes +
                        kLargestCopiedChange;
  for (DatabaseFile file : kDatabaseFiles)
    bytes += kTagBytes + 2 * kLengthBytes + largestLength(rules, file) +
             2 * largestPieceCount(rules, 1) * kPieceHeadBytes;
  return bytes;
}

// `bytes` as a message may show them: "?" for each that is no printable character.
std::string printable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return text;
}

Decoded refusedFor(std::string fault) { return {JournalState::Refused, std::move(fault), {}}; }

// Reads a count of pieces (or runs) and as many of them into `into`; a
// count beyond `largest` is the fault "it holds N `what`, more than ...".
std::string readPieces(JournalReader& reader, std::uint64_t largest, const char* what,
                       std::vector<SavedPiece>& into) {
  const std::uint64_t count = reader.number(kCountBytes);
  if (reader.sound() && count > largest)
    return "it holds " + decimal(count) + " " + what + ", more than any change of the files " +
           "it names saves (" + decimal(largest) + ")";
  for (auto left = count; left > 0 && reader.sound(); --left) {
    SavedPiece piece{};
    piece.tag = static_cast<char>(reader.number(kTagBytes));
    piece.offset = reader.number(kLengthBytes);
    piece.bytes = reader.take(reader.number(kCountBytes));
    into.push_back(piece);
  }
  return {};
}

// The change that a journal's bytes save; a journal that holds more pieces
// than `rules` allow is refused before they are read.
Decoded decode(std::string_view bytes, const JournalRules& rules) {
  if (bytes.size() < kMarkStem.size() + kChecksumBytes) return {JournalState::Partial, {}, {}};
  const std::string_view body = bytes.substr(0, bytes.size() - kChecksumBytes);
  JournalReader checksum(bytes.substr(body.size()));
  if (!body.starts_with(kMarkStem) || checksum.number(kChecksumBytes) != checksumOf(body))
    return {JournalState::Partial, {}, {}};
  const bool former = body.starts_with(kFormerMark);
  if (!former && !body.starts_with(kMark))
    return refusedFor("it was written by another version of kartei (\"" +
                      printable(body.substr(0, kMark.size())) + "\")");
  JournalReader reader(body.substr(kMark.size()));
  SavedChange change;
  change.name = reader.take(reader.number(kNameLengthBytes));
  change.shape.recordBytes = static_cast<std::uint32_t>(reader.number(kShapeBytes));
  change.shape.entryBytes = static_cast<std::uint32_t>(reader.number(kShapeBytes));
  const std::uint64_t commitPoint = former ? 0 : reader.number(kCommitPointBytes);
  if (reader.sound() && commitPoint > 1)
    return refusedFor("its commit point is " + decimal(commitPoint) + ", neither 0 nor 1");
  change.byFiles = commitPoint == 1;
  for (auto files = reader.number(kFileCountBytes); files > 0 && reader.sound(); --files) {
    SavedFile file{};
    file.tag = static_cast<char>(reader.number(kTagBytes));
    file.oldLength = reader.number(kLengthBytes);
    file.newLength = reader.number(kLengthBytes);
    change.files.push_back(file);
  }
  const std::uint64_t largest = largestPieceCount(rules, change.files.size());
  std::string fault = readPieces(reader, largest, "pieces", change.pieces);
  if (fault.empty() && !former) fault = readPieces(reader, largest, "runs", change.runs);
  if (!fault.empty()) return refusedFor(std::move(fault));
  if (reader.sound() && !change.byFiles && !change.runs.empty())
    return refusedFor("it holds runs of written bytes, but its emptying commits it");
  if (!reader.sound() || !reader.atEnd())
    return refusedFor("its fields do not fill its " + decimal(bytes.size()) +
                      " bytes as those of a journal do");
  return {JournalState::Complete, {}, change};
}

// The DOS name of the file of `baseName` that `tag` names, which must be a tag.
std::string fileNameOf(std::string_view baseName, char tag) {
  return databaseFileName(baseName, *fileOfJournalTag(tag));
}

constexpr char kLayoutTag = journalTag(DatabaseFile::layout);

// "STOCK" of "C:STOCK", in capitals: the name a journal carries.
std::string nameOf(std::string_view baseName) {
  std::string name(baseName.substr(baseName.find(':') + 1));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// What is wrong with the lengths of the saved file `file`, named `name`.
std::string lengthFault(const SavedFile& file, const std::string& name, const JournalRules& rules) {
  const std::uint64_t largest = largestLength(rules, file.tag);
  if (std::max(file.oldLength, file.newLength) <= largest) return {};
  return "it gives " + name + " a length of " + decimal(std::max(file.oldLength, file.newLength)) +
         " bytes, more than any database's (" + decimal(largest) + ")";
}

// What is wrong with `pieces` of the file tagged `tag`, named `name`: each
// within `length` (the file had, for old bytes; has, for written ones), in
// order and apart. `what` names one of them, `whose` the length.
std::string orderFault(const std::vector<SavedPiece>& pieces, char tag, const std::string& name,
                       std::uint64_t length, const std::string& what, const char* whose) {
  std::uint64_t end = 0;
  for (const SavedPiece& piece : pieces) {
    if (piece.tag != tag) continue;
    if (piece.offset > length || piece.bytes.size() > length - piece.offset)
      return "its " + what + " of " + name + " at " + decimal(piece.offset) + " runs past the " +
             decimal(length) + " bytes " + whose;
    if (piece.offset < end)
      return "its " + what + "s of " + name + " overlap or are out of order at " +
             decimal(piece.offset);
    end = piece.end();
  }
  return {};
}

// The old bytes that `pieces` save of the part of `run` within `oldLength`:
// a piece at the run's offset; none when there is no such piece.
std::optional<std::string_view> oldBytesOf(const std::vector<SavedPiece>& pieces,
                                           const SavedPiece& run, std::uint64_t oldLength) {
  if (run.offset >= oldLength) return std::string_view();
  const std::uint64_t length = std::min<std::uint64_t>(run.bytes.size(), oldLength - run.offset);
  for (const SavedPiece& piece : pieces)
    if (piece.tag == run.tag && piece.offset == run.offset && piece.bytes.size() >= length)
      return piece.bytes.substr(0, static_cast<std::size_t>(length));
  return std::nullopt;
}

// What is wrong with the pieces and runs of the file `file`, named `name`:
// the pieces within the old length, the runs within the new one, each in
// order and apart; the bytes that the change cut away among the pieces,
// and the old bytes of each run that it wrote over.
std::string pieceFault(const SavedChange& change, const SavedFile& file, const std::string& name) {
  std::string fault =
      orderFault(change.pieces, file.tag, name, file.oldLength, "piece", "the file had");
  if (fault.empty())
    fault = orderFault(change.runs, file.tag, name, file.newLength, "run", "the change left it");
  if (!fault.empty()) return fault;
  for (const SavedPiece& run : change.runs)
    if (run.tag == file.tag && !oldBytesOf(change.pieces, run, file.oldLength))
      return "its run of " + name + " at " + decimal(run.offset) +
             " writes over bytes that it does not save";
  std::uint64_t saved = file.newLength;  // the cut is saved up to here
  for (const SavedPiece& piece : change.pieces)
    if (piece.tag == file.tag && piece.offset <= saved && piece.end() > saved) saved = piece.end();
  if (saved < file.oldLength)
    return "the bytes of " + name + " from " + decimal(saved) + " to " + decimal(file.oldLength) +
           ", which the change cut away, are not in it";
  return {};
}

// What is wrong with a change for the database `baseName` before its files
// are looked at; empty when nothing is.
std::string formFault(const SavedChange& change, std::string_view baseName,
                      const JournalRules& rules) {
  if (change.name != nameOf(baseName))
    return "it was written for the database \"" + printable(change.name) + "\"";
  std::string seen;
  for (const SavedFile& file : change.files) {
    if (!fileOfJournalTag(file.tag) || seen.find(file.tag) != std::string::npos)
      return "it names a file by the tag \"" + printable(std::string(1, file.tag)) +
             "\", which is no file or a file named twice";
    seen += file.tag;
    const std::string name = fileNameOf(baseName, file.tag);
    std::string fault = lengthFault(file, name, rules);
    if (fault.empty()) fault = pieceFault(change, file, name);
    if (!fault.empty()) return fault;
  }
  for (const auto* pieces : {&change.pieces, &change.runs})
    for (const SavedPiece& piece : *pieces)
      if (seen.find(piece.tag) == std::string::npos)
        return "it holds a piece of a file it does not name (\"" +
               printable(std::string(1, piece.tag)) + "\")";
  return {};
}

std::string shapeText(const RecordShape& shape) {
  if (shape == RecordShape{}) return "no layout";
  return "data records of " + decimal(shape.recordBytes) + " bytes and index entries of " +
         decimal(shape.entryBytes);
}

// The bytes of the .HDR of `baseName` as they stand on the disk; none when
// there is none or it is longer than any layout's.
std::optional<Bytes> layoutOnDisk(const Disk& disk, const std::string& baseName,
                                  const JournalRules& rules, Where where) {
  const std::string name = databaseFileName(baseName, DatabaseFile::layout);
  if (!disk.exists(name, where)) return std::nullopt;
  const std::filesystem::path path = disk.existingPath(name, where);
  const RandomAccessFile file(disk, path, fileSubject(name, path), RandomAccessFile::Mode::ReadOnly,
                              where);
  const std::uint64_t size = file.size(where);
  if (size > rules.largestLayout) return std::nullopt;
  return file.readAt(0, static_cast<std::size_t>(size), where);
}

RecordShape shapeOfLayout(const std::optional<Bytes>& layout, const JournalRules& rules) {
  if (!layout) return {};
  return rules.shapeOf(*layout).value_or(RecordShape{});
}

// A sealed journal checked against the database's files, which are opened
// for the rollback: everything it would do is looked at before any of it
// is done.
class Rollback {
 public:
  Rollback(const Disk& disk, std::string_view baseName, const JournalRules& rules,
           std::string_view bytes, RandomAccessFile::Mode mode, Where where)
      : disk_(disk), baseName_(baseName), rules_(rules) {
    if (bytes.empty()) return;
    Decoded decoded = decode(bytes, rules);
    finding_ = {decoded.state, std::move(decoded.fault)};
    if (decoded.state != JournalState::Complete) return;
    change_ = std::move(decoded.change);
    std::string fault = formFault(change_, baseName_, rules_);
    if (fault.empty()) fault = openFiles(mode, where);
    if (fault.empty()) fault = shapeFault(where);
    bool done = false;
    if (fault.empty() && change_.byFiles) fault = progressFault(done, where);
    if (!fault.empty())
      finding_ = {JournalState::Refused, std::move(fault)};
    else if (done)
      finding_ = {JournalState::Done, {}};
  }

  const JournalFinding& finding() const { return finding_; }

  // Puts back the old bytes and lengths of a complete journal and makes
  // them durable.
  void apply(const std::string& journalSubject, Where where) {
    for (const auto& [tag, file] : files_)
      if (!file.writable())
        failWithDetail(FailureKind::DiskWriteProtect,
                       baseName_ + " stands between two states: a command was cut short, and " +
                           journalSubject + ", which would roll it back, cannot be applied to " +
                           file.subject() + ", which may only be read",
                       where);
    for (const SavedPiece& piece : change_.pieces)
      files_.at(piece.tag).writeAt(piece.offset, piece.bytes, where);
    for (const SavedFile& saved : change_.files)
      if (auto file = files_.find(saved.tag); file != files_.end())
        file->second.truncateTo(saved.oldLength, where);
    for (auto& [tag, file] : files_) file.flush(where);
  }

 private:
  // Opens the files the journal names; what is wrong with their lengths
  // (each between its old and its new one), or empty. A file that is
  // missing is right only when it had no bytes.
  std::string openFiles(RandomAccessFile::Mode mode, Where where) {
    for (const SavedFile& saved : change_.files) {
      const std::string name = fileNameOf(baseName_, saved.tag);
      if (!disk_.exists(name, where)) {
        if (saved.oldLength == 0) continue;
        return name + ", which it would restore to " + decimal(saved.oldLength) +
               " bytes, is missing";
      }
      const std::filesystem::path path = disk_.existingPath(name, where);
      const RandomAccessFile& file =
          files_.try_emplace(saved.tag, disk_, path, fileSubject(name, path), mode, where)
              .first->second;
      const std::uint64_t length = file.size(where);
      const auto [shortest, longest] = std::minmax(saved.oldLength, saved.newLength);
      if (length < shortest || length > longest)
        return name + " is " + decimal(length) + " bytes long, but the change it would undo left " +
               (shortest == longest
                    ? "it " + decimal(shortest) + " bytes long"
                    : "it between " + decimal(shortest) + " and " + decimal(longest) + " bytes");
    }
    return {};
  }

  // The length of the file tagged `tag` as it stands (0 when missing).
  std::uint64_t lengthOf(char tag, Where where) const {
    const auto file = files_.find(tag);
    return file == files_.end() ? 0 : file->second.size(where);
  }

  const SavedFile& savedFile(char tag) const {
    return *std::find_if(change_.files.begin(), change_.files.end(),
                         [tag](const SavedFile& file) { return file.tag == tag; });
  }

  // How far the change of a journal that its files commit has come: `done`
  // when every file has its new length and holds every byte written. Else
  // each sector of its runs holds the bytes the change found or those it
  // wrote (the part past the old length, which the rollback cuts away, any
  // bytes); the fault names one that holds neither.
  std::string progressFault(bool& done, Where where) const {
    done = std::all_of(change_.files.begin(), change_.files.end(), [&](const SavedFile& saved) {
      return lengthOf(saved.tag, where) == saved.newLength;
    });
    for (const SavedPiece& run : change_.runs) {
      const std::uint64_t length = std::min(lengthOf(run.tag, where), run.end());
      const Bytes found =
          run.offset < length
              ? files_.at(run.tag).readAt(run.offset, static_cast<std::size_t>(length - run.offset),
                                          where)
              : Bytes();
      const std::string_view old = *oldBytesOf(change_.pieces, run, savedFile(run.tag).oldLength);
      for (std::uint64_t at = run.offset, next = 0; at < run.end(); at = next) {
        next = std::min(run.end(), (at / kSector + 1) * kSector);
        const auto from = static_cast<std::size_t>(at - run.offset);
        const auto count = static_cast<std::size_t>(next - at);
        const std::string_view held = std::string_view(found).substr(std::min(from, found.size()), count);
        const std::string_view before = old.substr(std::min(from, old.size()), count);
        // Bytes past the end of the file are none (a write that the end of
        // the disk cut short).
        const bool holdsNew = held == run.bytes.substr(from, held.size());
        done = done && holdsNew && held.size() == count;
        if (!holdsNew && !held.starts_with(before))
          return "the bytes of " + fileNameOf(baseName_, run.tag) + " at " + decimal(at) +
                 " are neither those the change found there nor those it wrote: the file was "
                 "changed since";
      }
    }
    return {};
  }

  // The .HDR as the rollback would leave it.
  std::optional<Bytes> layoutAfter(Where where) const {
    const auto saved = std::find_if(change_.files.begin(), change_.files.end(),
                                    [](const SavedFile& file) { return file.tag == kLayoutTag; });
    if (saved == change_.files.end()) return layoutOnDisk(disk_, baseName_, rules_, where);
    const auto file = files_.find(kLayoutTag);
    if (file == files_.end()) return std::nullopt;
    Bytes layout = file->second.readAt(0, static_cast<std::size_t>(saved->oldLength), where);
    layout.resize(static_cast<std::size_t>(saved->oldLength), '\0');
    for (const SavedPiece& piece : change_.pieces)
      if (piece.tag == kLayoutTag)
        layout.replace(static_cast<std::size_t>(piece.offset), piece.bytes.size(), piece.bytes);
    return layout;
  }

  std::string shapeFault(Where where) const {
    const RecordShape found = shapeOfLayout(layoutAfter(where), rules_);
    if (found == change_.shape) return {};
    return "it was written for " + shapeText(change_.shape) + ", but " +
           databaseFileName(baseName_, DatabaseFile::layout) + " gives " + shapeText(found);
  }

  const Disk& disk_;
  std::string baseName_;
  const JournalRules& rules_;
  SavedChange change_;
  std::map<char, RandomAccessFile> files_;
  JournalFinding finding_;
};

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
                                     Where where) const {
  const std::string name = nameOf(journal_.baseName_);
  const RecordShape shape = shape_ ? *shape_ : journal_.shapeBefore(files_, where);
  std::string bytes(kMark);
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
  if (byFiles) dropUnchangedRuns(oldLengths, where);
  if (changesNothing(oldLengths, newLengths)) {
    writes_.clear();
    lengths_.clear();
    return;
  }
  journal_.record(journalBytes(oldLengths, newLengths, byFiles, where), where);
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

void FileChange::dropUnchangedRuns(const std::vector<std::uint64_t>& oldLengths, Where where) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const auto writes = writes_.find(files_[i].tag);
    if (writes == writes_.end()) continue;
    std::erase_if(writes->second, [&](const auto& run) {
      const auto& [offset, bytes] = run;
      return offset + bytes.size() <= oldLengths[i] &&
             files_[i].file->readAt(offset, bytes.size(), where) == bytes;
    });
  }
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
