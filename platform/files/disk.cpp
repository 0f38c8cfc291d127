#include "platform/files/disk.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/files/database_files.h"
#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"
#include "platform/ground/file_owners.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

bool isNameCharacter(char c) {
  constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return isAsciiLetterOrDigit(c) || kPunctuation.find(c) != std::string_view::npos;
}

bool isPatternCharacter(char c) { return isNameCharacter(c) || c == '*' || c == '?'; }

constexpr std::size_t kNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

// "NAME.EXT" as its two parts; the extension is empty when there is no point.
struct NameParts {
  std::string_view name;
  std::string_view extension;
  bool hasPoint = false;
};

NameParts splitName(std::string_view fileName) {
  const std::size_t point = fileName.find('.');
  if (point == std::string_view::npos) return {fileName, {}, false};
  return {fileName.substr(0, point), fileName.substr(point + 1), true};
}

// 1 to 8 characters, optionally a point and 1 to 3 more, each character one
// that `allowed` accepts (a second point never is).
bool hasDosShape(std::string_view fileName, bool (*allowed)(char)) {
  const NameParts parts = splitName(fileName);
  const bool nameFits = !parts.name.empty() && parts.name.size() <= kNameLength;
  const bool extensionFits =
      !parts.hasPoint || (!parts.extension.empty() && parts.extension.size() <= kExtensionLength);
  return nameFits && extensionFits && std::all_of(parts.name.begin(), parts.name.end(), allowed) &&
         std::all_of(parts.extension.begin(), parts.extension.end(), allowed);
}

// One part of a pattern against the same part of a name, both in capitals,
// compared as DOS does over the part's full width: "*" stands for "?" up to
// the end of the part, and "?" matches any character, also the blank that
// fills a short name.
bool partMatches(std::string_view pattern, std::string_view part, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const char p = i < pattern.size() ? pattern[i] : ' ';
    if (p == '*') return true;
    const char c = i < part.size() ? part[i] : ' ';
    if (p != '?' && p != c) return false;
  }
  return true;
}

bool matchesPattern(std::string_view pattern, std::string_view fileName) {
  const NameParts p = splitName(pattern);
  const NameParts f = splitName(fileName);
  return partMatches(p.name, f.name, kNameLength) &&
         partMatches(p.extension, f.extension, kExtensionLength);
}

const fs::path& orCurrent(const fs::path& directory) {
  static const fs::path current = ".";
  return directory.empty() ? current : directory;
}

// True for the errors of a disk, a directory or a file that allows no
// writing (a read-only mount, no write permission, an immutable file).
bool refusesWriting(int error) { return error == EROFS || error == EACCES || error == EPERM; }

Ownership ownershipOfPath(FileSystem& fileSystem, const fs::path& path, Where where) {
  Ownership found;
  if (const int error = fileSystem.ownershipOf(path, found))
    failForErrno(error, path.string(), where);
  return found;
}

[[noreturn]] void refuseStrangersFile(std::string_view subject, const Ownership& file,
                                      const Ownership& directory, Where where) {
  failWithDetail(FailureKind::PermissionDenied,
                 std::string(subject) + " " + strangersFileText(file, directory), where);
}

// What makes a journal none of ours: "belongs to kartei-other (999), neither
// to root (0), who runs kartei, nor to alice (1000), who owns C:STOCK.DTA".
std::string strangeJournalText(const Ownership& journal, std::uint32_t dataOwner,
                               const std::string& dataName) {
  const std::uint32_t user = runningUser();
  const std::string owners = dataOwner == user
                                 ? userText(user) + ", who runs kartei and owns " + dataName
                                 : userText(user) + ", who runs kartei, nor to " +
                                       userText(dataOwner) + ", who owns " + dataName;
  return "belongs to " + userText(journal.owner) + ", neither to " + owners;
}

// Raises "Permission Denied" naming the file when `file`, opened at `path`,
// is no file of ours.
void requireFileOfOurs(FileSystem& fileSystem, OpenFile& file, const fs::path& path,
                       std::string_view subject, Where where) {
  Ownership found;
  if (const int error = file.ownership(found)) failForErrno(error, subject, where);
  const Ownership directory = ownershipOfPath(fileSystem, orCurrent(path.parent_path()), where);
  if (!isFileOfOurs(found, directory)) refuseStrangersFile(subject, found, directory, where);
}

// A file of a data directory, and the error that refused writing when the
// file could be opened for reading only (0 otherwise).
struct OpenedFile {
  std::unique_ptr<OpenFile> file;
  int writeError = 0;
};

// Opens `path` as `creation` says, a missing file created exclusively for
// Creation::Create too: a file that another run puts in its place
// meanwhile is opened as an existing one, and judged as one.
int openOrCreate(FileSystem& fileSystem, const fs::path& path, Access access, Creation creation,
                 std::unique_ptr<OpenFile>& file) {
  if (creation != Creation::Create) return fileSystem.open(path, access, creation, file);
  int error = EEXIST;
  for (int tries = 0; tries < 3 && error == EEXIST; ++tries) {
    error = fileSystem.open(path, access, Creation::OpenExisting, file);
    if (error == ENOENT) error = fileSystem.open(path, access, Creation::CreateNew, file);
  }
  return error;
}

// Opens `path` for reading and writing, created empty when missing if
// `creation` says so; for reading only when writing is refused. A failure
// is raised naming `subject` (that of writing when reading fails too), and
// for a file that is no file of ours.
OpenedFile openForUpdate(FileSystem& fileSystem, const fs::path& path, Creation creation,
                         std::string_view subject, Where where) {
  OpenedFile opened;
  const int error = openOrCreate(fileSystem, path, Access::ReadWrite, creation, opened.file);
  if (error != 0) {
    if (!refusesWriting(error)) failForErrno(error, subject, where);
    opened.writeError = error;
    if (fileSystem.open(path, Access::ReadOnly, Creation::OpenExisting, opened.file) != 0)
      failForErrno(error, subject, where);
  }
  requireFileOfOurs(fileSystem, *opened.file, path, subject, where);
  return opened;
}

std::unique_ptr<OpenFile> openForReading(FileSystem& fileSystem, const fs::path& path,
                                         std::string_view subject, Where where) {
  std::unique_ptr<OpenFile> file;
  if (const int error = fileSystem.open(path, Access::ReadOnly, Creation::OpenExisting, file))
    failForErrno(error, subject, where);
  requireFileOfOurs(fileSystem, *file, path, subject, where);
  return file;
}

struct DosFile {
  std::string name;  // in capitals
  fs::path path;
  // Regular; Link, which is never followed; or Other (a FIFO, a device, a
  // socket), which no name of the system may reach.
  EntryType type = EntryType::Regular;
};

// The names of `directory`, none when it does not exist.
std::vector<DirectoryEntry> entriesOf(FileSystem& fileSystem, const fs::path& directory,
                                      Where where) {
  std::vector<DirectoryEntry> entries;
  const int error = fileSystem.list(orCurrent(directory), entries);
  if (error != 0 && error != ENOENT) failForErrno(error, orCurrent(directory).string(), where);
  return entries;
}

// The entries of `directory` whose names are DOS names, all but the
// directories; none when the directory does not exist. A link, a FIFO, a
// device or a socket is kept so that a name that finds one is refused
// rather than created beside it.
std::vector<DosFile> dosFiles(FileSystem& fileSystem, const fs::path& directory, Where where) {
  std::vector<DosFile> files;
  for (const DirectoryEntry& entry : entriesOf(fileSystem, directory, where)) {
    // The type the directory gives its entries, so that no file is looked at.
    if (isDosName(entry.name) && entry.type != EntryType::Directory)
      files.push_back({asciiUpper(entry.name), orCurrent(directory) / entry.name, entry.type});
  }
  return files;
}

// The entry that `name` (in capitals) finds in `directory`: the one spelt
// in capitals if there is one, otherwise the first by spelling.
std::optional<DosFile> lookUp(FileSystem& fileSystem, const fs::path& directory,
                              const std::string& name, Where where) {
  // The spelling in capitals comes first, and one look at it finds it.
  const fs::path capitals = orCurrent(directory) / name;
  const EntryType type = fileSystem.typeOf(capitals);
  if (type != EntryType::Missing && type != EntryType::Directory)
    return DosFile{name, capitals, type};
  std::optional<DosFile> found;
  for (const DosFile& file : dosFiles(fileSystem, directory, where)) {
    if (file.name != name) continue;
    if (file.path.filename() == name) return file;
    if (!found || file.path < found->path) found = file;
  }
  return found;
}

// The path of the file that `name` finds, as lookUp. A FIFO, a device or a
// socket there is refused, naming `dosName`: no file of the system is one
// (and a read of a FIFO would wait for a writer).
std::optional<fs::path> findExisting(FileSystem& fileSystem, const fs::path& directory,
                                     const std::string& name, std::string_view dosName,
                                     Where where) {
  const std::optional<DosFile> found = lookUp(fileSystem, directory, name, where);
  if (!found) return std::nullopt;
  if (found->type == EntryType::Other)
    failWithDetail(
        FailureKind::BadFileName,
        fileSubject(dosName, found->path) + ": a FIFO, a device or a socket, not a regular file",
        where);
  return found->path;
}

// Writes every byte at `offset`, however many writes it takes.
void writeEvery(OpenFile& file, std::uint64_t offset, std::string_view bytes,
                std::string_view subject, Where where) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    if (const int error = file.writeAt(offset + done, bytes.substr(done), written))
      failForErrno(error, subject, where);
    if (written == 0) fail(FailureKind::DeviceIOError, where);
    done += written;
  }
}

void syncFile(OpenFile& file, std::string_view subject, Where where) {
  if (const int error = file.sync()) failForErrno(error, subject, where);
}

void closeFile(OpenFile& file, std::string_view subject, Where where) {
  if (const int error = file.close()) failForErrno(error, subject, where);
}

void syncDirectory(FileSystem& fileSystem, const fs::path& directory, Where where) {
  const fs::path& path = orCurrent(directory);
  if (const int error = fileSystem.syncDirectory(path)) failForErrno(error, path.string(), where);
}

// The failure of a link at `path`: a rename would put the file in its place
// and an opening would reach wherever it points, so neither is done.
void refuseLink(FileSystem& fileSystem, const fs::path& path, std::string_view subject,
                Where where) {
  if (fileSystem.typeOf(path) == EntryType::Link) failForErrno(ELOOP, subject, where);
}

// A hidden temporary file is named ".NAME.EXT.PID.N" after the file it is to
// replace and the process that writes it. Its name begins with a point, so
// it is never a DOS name.
constexpr char kTemporaryMark = '.';

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process number of a temporary file's name, or 0 when the name is not
// one of ours.
pid_t temporaryOwner(std::string_view fileName) {
  if (fileName.empty() || fileName[0] != kTemporaryMark) return 0;
  const std::size_t counterPoint = fileName.rfind('.');
  if (counterPoint == 0 || !allDigits(fileName.substr(counterPoint + 1))) return 0;
  const std::size_t pidPoint = fileName.rfind('.', counterPoint - 1);
  if (pidPoint == 0 || pidPoint == std::string_view::npos) return 0;
  const std::string_view pid = fileName.substr(pidPoint + 1, counterPoint - pidPoint - 1);
  if (!allDigits(pid) || pid.size() > 9 || !isDosName(fileName.substr(1, pidPoint - 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// True when the temporary file's writer can be writing it no more: its
// process is gone, or it is this process, which writes none while it looks.
bool temporaryIsLeft(pid_t owner) {
  return owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH);
}

// The temporary files of `directory` that a killed run left: only regular
// files, so that a directory or a link of that name is never touched.
void addLeftTemporaries(FileSystem& fileSystem, const fs::path& directory, Where where,
                        std::vector<fs::path>& left) {
  for (const DirectoryEntry& entry : entriesOf(fileSystem, directory, where)) {
    const pid_t owner = temporaryOwner(entry.name);
    if (owner > 0 && entry.type == EntryType::Regular && temporaryIsLeft(owner))
      left.push_back(orCurrent(directory) / entry.name);
  }
}

// A new hidden file beside `target` that is removed again unless it has been
// renamed into place. Its failures name `subject`, the file it is to be:
// the hidden one is no file of the user's.
class TemporaryFile {
 public:
  TemporaryFile(FileSystem& fileSystem, const fs::path& target, std::string subject, Where where)
      : fileSystem_(fileSystem), path_(uniquePath(target)), subject_(std::move(subject)) {
    if (const int error = fileSystem_.open(path_, Access::WriteOnly, Creation::CreateNew, file_))
      failForErrno(error, subject_, where);
  }
  ~TemporaryFile() {
    file_.reset();
    if (!renamed_) fileSystem_.unlink(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Appends `bytes`.
  void write(std::string_view bytes, Where where) {
    writeEvery(*file_, length_, bytes, subject_, where);
    length_ += bytes.size();
  }

  // Flushes the contents to the disk (for a durable replace), then renames
  // the file over `target`.
  void renameOver(const fs::path& target, Durability durability, Where where) {
    if (durability == Durability::Durable) syncFile(*file_, subject_, where);
    closeFile(*file_, subject_, where);
    refuseLink(fileSystem_, target, subject_, where);
    if (const int error = fileSystem_.rename(path_, target)) failForErrno(error, subject_, where);
    renamed_ = true;
  }

 private:
  static fs::path uniquePath(const fs::path& target) {
    static unsigned counter = 0;
    std::string name(1, kTemporaryMark);
    name.append(target.filename().string()).append(".").append(std::to_string(::getpid()));
    name.append(".").append(std::to_string(++counter));
    return target.parent_path() / name;
  }

  FileSystem& fileSystem_;
  fs::path path_;
  std::string subject_;
  std::unique_ptr<OpenFile> file_;
  std::uint64_t length_ = 0;
  bool renamed_ = false;
};

// Places the lock of the database on `file` (shared when it is open for
// reading only: runs that only read may browse together, but none while a
// run that writes holds the file, nor the other way round). False when
// another opening holds a lock in the way.
bool placeLock(OpenFile& file, std::string_view subject, Where where) {
  const int error = file.lock();
  if (error == EAGAIN) return false;
  if (error != 0) failForErrno(error, subject, where);
  return true;
}

[[noreturn]] void failDatabaseInUse(std::string_view baseName, OpenFile& file, Where where) {
  const int holder = file.lockHolder();
  std::string message = std::string(baseName) + " is open in another run";
  if (holder > 0) message += " (process " + std::to_string(holder) + ")";
  failWithMessage(FailureKind::DatabaseInUse, message, where);
}

[[noreturn]] void failBadName(std::string_view dosName, Where where) {
  failWithDetail(FailureKind::BadFileName,
                 "\"" + std::string(dosName) +
                     "\": not a file name of the system (a drive A: to D:, 1 to 8 letters, "
                     "digits or !#$%&'()-@^_`{}~, a point and 1 to 3 more)",
                 where);
}

}  // namespace

bool isDosName(std::string_view name) { return hasDosShape(name, isNameCharacter); }

Disk::Disk(FileSystem& fileSystem, std::array<fs::path, 4> drives, fs::path currentDirectory)
    : fileSystem_(fileSystem),
      drives_(std::move(drives)),
      currentDirectory_(std::move(currentDirectory)) {}

Disk::Parsed Disk::splitDrive(std::string_view dosName) const {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    const char letter = asciiUpper(dosName[0]);
    if (letter < 'A' || letter > 'D') failBadName(dosName, Where::current());
    return {drives_[static_cast<std::size_t>(letter - 'A')], asciiUpper(dosName.substr(2))};
  }
  return {currentDirectory_, asciiUpper(dosName)};
}

Disk::Parsed Disk::parse(std::string_view dosName) const {
  Parsed parsed = splitDrive(dosName);
  if (!isDosName(parsed.name)) failBadName(dosName, Where::current());
  return parsed;
}

fs::path Disk::existingPath(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  const std::optional<fs::path> path =
      findExisting(fileSystem_, parsed.directory, parsed.name, dosName, where);
  if (!path) failForErrno(ENOENT, fileSubject(dosName, parsed.directory / parsed.name), where);
  return *path;
}

fs::path Disk::pathForCreate(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  return findExisting(fileSystem_, parsed.directory, parsed.name, dosName, where)
      .value_or(parsed.directory / parsed.name);
}

bool Disk::exists(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  return findExisting(fileSystem_, parsed.directory, parsed.name, dosName, where).has_value();
}

void Disk::remove(std::string_view dosName, Where where) const {
  const fs::path path = existingPath(dosName, where);
  if (const int error = fileSystem_.unlink(path))
    failForErrno(error, fileSubject(dosName, path), where);
}

std::vector<std::string> Disk::list(std::string_view pattern, Where where) const {
  const Parsed parsed = splitDrive(pattern);
  if (!hasDosShape(parsed.name, isPatternCharacter)) failBadName(pattern, where);
  std::vector<std::string> names;
  for (const DosFile& file : dosFiles(fileSystem_, parsed.directory, where)) {
    if (file.type == EntryType::Regular && matchesPattern(parsed.name, file.name))
      names.push_back(file.name);
  }
  if (names.empty())
    failWithDetail(
        FailureKind::FileNotFound,
        std::string(pattern) + " (" + orCurrent(parsed.directory).string() + "): no file matches",
        where);
  std::sort(names.begin(), names.end());
  // Names differing only in case are one name here.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Bytes Disk::readAll(std::string_view dosName, std::optional<TextEnd> textEnd, Where where) const {
  const fs::path path = existingPath(dosName, where);
  const std::string subject = fileSubject(dosName, path);
  const std::unique_ptr<OpenFile> file = openForReading(fileSystem_, path, subject, where);
  Bytes contents;
  char buffer[8192];
  for (;;) {
    std::size_t got = 0;
    if (const int error = file->readAt(contents.size(), buffer, got))
      failForErrno(error, subject, where);
    if (got == 0) return contents;
    const std::string_view piece(buffer, got);
    contents.append(piece);
    if (!textEnd) continue;
    if (piece.find(textEnd->endByte) != std::string_view::npos) return contents;
    if (contents.size() > textEnd->limit)
      throw Failure(FailureKind::FileTooLarge, "File too large: " + std::string(dosName), where,
                    subject + ": more than " + std::to_string(textEnd->limit) +
                        " bytes before its end, larger than any text file of the system");
  }
}

void Disk::replaceWhole(std::string_view dosName, const Bytes& contents, Durability durability,
                        Where where) const {
  const fs::path target = pathForCreate(dosName, where);
  TemporaryFile temporary(fileSystem_, target, fileSubject(dosName, target), where);
  temporary.write(contents, where);
  temporary.renameOver(target, durability, where);
  if (durability == Durability::Durable) syncDirectory(fileSystem_, target.parent_path(), where);
}

void Disk::copyFile(std::string_view from, std::string_view to, std::uint64_t limit,
                    Where where) const {
  const fs::path source = existingPath(from, where);
  const std::string subject = fileSubject(from, source);
  const std::unique_ptr<OpenFile> file = openForReading(fileSystem_, source, subject, where);
  const fs::path target = pathForCreate(to, where);
  TemporaryFile temporary(fileSystem_, target, fileSubject(to, target), where);
  constexpr std::size_t kPiece = 256 * 1024;
  const std::unique_ptr<char[]> piece = std::make_unique<char[]>(kPiece);
  for (std::uint64_t done = 0; done < limit;) {
    std::size_t got = 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - done));
    if (const int error = file->readAt(done, std::span<char>(piece.get(), wanted), got))
      failForErrno(error, subject, where);
    if (got == 0) break;
    temporary.write(std::string_view(piece.get(), got), where);
    done += got;
  }
  temporary.renameOver(target, Durability::Durable, where);
  syncDirectory(fileSystem_, target.parent_path(), where);
}

std::vector<fs::path> Disk::leftTemporaries(std::string_view baseName, Where where) const {
  std::vector<fs::path> left;
  const fs::path& drive = splitDrive(baseName).directory;
  addLeftTemporaries(fileSystem_, drive, where, left);
  if (orCurrent(currentDirectory_) != orCurrent(drive))
    addLeftTemporaries(fileSystem_, currentDirectory_, where, left);
  return left;
}

void Disk::removeLeftTemporaries(std::string_view baseName, Where where) const {
  for (const fs::path& path : leftTemporaries(baseName, where)) {
    const int error = fileSystem_.unlink(path);
    if (error != 0 && error != ENOENT && !refusesWriting(error))
      failForErrno(error, path.string(), where);
  }
}

fs::path Disk::hiddenPath(std::string_view baseName, std::string_view suffix) const {
  const Parsed parsed = parse(baseName);
  return orCurrent(parsed.directory) / ("." + parsed.name + std::string(suffix));
}

EntryType Disk::typeOf(const fs::path& path, Where) const { return fileSystem_.typeOf(path); }

std::string Disk::strangeJournalFault(const fs::path& path, std::string_view baseName,
                                      Where where) const {
  const Ownership journal = ownershipOfPath(fileSystem_, path, where);
  const std::string dataName = databaseFileName(baseName, DatabaseFile::data);
  std::uint32_t dataOwner = runningUser();
  if (exists(dataName, where))
    dataOwner = ownershipOfPath(fileSystem_, existingPath(dataName, where), where).owner;
  if (isFileOfOurs(journal, {}, dataOwner)) return {};
  return "it " + strangeJournalText(journal, dataOwner, dataName) +
         ", and only its owner or the directory's may remove it";
}

bool Disk::removeHidden(const fs::path& path, Where where) const {
  const int error = fileSystem_.unlink(path);
  if (error == ENOENT) return false;
  if (error != 0) failForErrno(error, path.string(), where);
  return true;
}

void Disk::syncDirectoryOf(std::string_view baseName, Where where) const {
  syncDirectory(fileSystem_, splitDrive(baseName).directory, where);
}

std::optional<DatabaseLock> Disk::takeHandedLock(const fs::path& path, const std::string& subject,
                                                 Where where) {
  std::unique_ptr<OpenFile> file = std::move(handedLock_);
  // The lock of a database this run no longer opens is let go.
  if (!file || !file->isAt(path)) return std::nullopt;
  // The lock is this opening's already; placing it again only confirms
  // it. An opening that holds none is let go, and the file locked anew.
  if (!placeLock(*file, subject, where)) return std::nullopt;
  return DatabaseLock(std::move(file), subject, true);
}

std::optional<DatabaseLock> Disk::lockDataFile(std::string_view baseName, LockWay way,
                                               Where where) {
  const std::string dataName = databaseFileName(baseName, DatabaseFile::data);
  const bool create = way == LockWay::Create;
  const fs::path path = create ? pathForCreate(dataName, where) : existingPath(dataName, where);
  const std::string subject = fileSubject(dataName, path);
  if (std::optional<DatabaseLock> handed = takeHandedLock(path, subject, where)) return handed;
  std::unique_ptr<OpenFile> file =
      way == LockWay::Reading
          ? openForReading(fileSystem_, path, subject, where)
          : openForUpdate(fileSystem_, path, create ? Creation::Create : Creation::OpenExisting,
                          subject, where)
                .file;
  if (placeLock(*file, subject, where)) return DatabaseLock(std::move(file), subject, false);
  if (way != LockWay::Existing) failDatabaseInUse(baseName, *file, where);
  return std::nullopt;
}

DatabaseLock Disk::lockDatabase(std::string_view baseName, Where where) {
  return *lockDataFile(baseName, LockWay::Create, where);
}

std::optional<DatabaseLock> Disk::tryLockDatabase(std::string_view baseName, Where where) {
  return lockDataFile(baseName, LockWay::Existing, where);
}

DatabaseLock Disk::lockForReading(std::string_view baseName, Where where) {
  return *lockDataFile(baseName, LockWay::Reading, where);
}

int DatabaseLock::handOn(Where where) {
  int handle = -1;
  if (const int error = file_->handOn(handle)) failForErrno(error, subject_, where);
  return handle;
}

RandomAccessFile::RandomAccessFile(const Disk& disk, const fs::path& path, std::string subject,
                                   Mode mode, Where where)
    : subject_(std::move(subject)) {
  if (mode == RandomAccessFile::Mode::ReadOnly) {
    file_ = openForReading(disk.fileSystem(), path, subject_, where);
    writeError_ = EROFS;  // a check writes nothing, whatever the disk allows
    return;
  }
  const Creation creation = mode == RandomAccessFile::Mode::Create      ? Creation::Create
                            : mode == RandomAccessFile::Mode::CreateNew ? Creation::CreateNew
                                                                        : Creation::OpenExisting;
  OpenedFile opened = openForUpdate(disk.fileSystem(), path, creation, subject_, where);
  file_ = std::move(opened.file);
  writeError_ = opened.writeError;
}

std::uint64_t RandomAccessFile::size(Where where) const {
  std::uint64_t length = 0;
  if (const int error = file_->size(length)) failForErrno(error, subject_, where);
  return length;
}

Bytes RandomAccessFile::readAt(std::uint64_t offset, std::size_t length, Where where) const {
  Bytes bytes(length, '\0');
  bytes.resize(readInto(offset, std::span<char>(bytes.data(), length), where));
  return bytes;
}

std::size_t RandomAccessFile::readInto(std::uint64_t offset, std::span<char> buffer,
                                       Where where) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t got = 0;
    if (const int error = file_->readAt(offset + done, buffer.subspan(done), got))
      failForErrno(error, subject_, where);
    if (got == 0) break;  // the end of the file
    done += got;
  }
  return done;
}

void RandomAccessFile::writeAt(std::uint64_t offset, std::string_view bytes, Where where) {
  requireWritable(where);
  writeEvery(*file_, offset, bytes, subject_, where);
}

void RandomAccessFile::extendTo(std::uint64_t length, Where where) {
  if (size(where) < length) setLength(length, where);
}

void RandomAccessFile::truncateTo(std::uint64_t length, Where where) {
  if (size(where) != length) setLength(length, where);
}

void RandomAccessFile::setLength(std::uint64_t length, Where where) {
  requireWritable(where);
  if (const int error = file_->resize(length)) failForErrno(error, subject_, where);
}

void RandomAccessFile::flush(Where where) {
  if (writable()) syncFile(*file_, subject_, where);
}

void RandomAccessFile::requireWritable(Where where) const {
  if (!writable()) failForErrno(writeError_, subject_, where);
}

std::string fileSubject(std::string_view dosName, const fs::path& path) {
  return std::string(dosName) + " (" + path.string() + ")";
}

namespace {

FailureKind failureOfErrno(int error) {
  if (refusesWriting(error)) return FailureKind::DiskWriteProtect;
  switch (error) {
    case ENOENT:
      return FailureKind::FileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file size limit (ulimit -f), or what the file system holds
      return FailureKind::DiskFull;
    case EIO:
      return FailureKind::DiskMediaError;
    case EMFILE:
    case ENFILE:
      return FailureKind::TooManyFiles;
    case ENOTDIR:
    case ENAMETOOLONG:
      return FailureKind::BadFileName;
    case EEXIST:
      return FailureKind::FileAlreadyExists;
    default:
      return FailureKind::DeviceIOError;
  }
}

}  // namespace

void failForErrno(int error, std::string_view subject, Where where) {
  // Every file of a data directory is opened with O_NOFOLLOW: ELOOP is a link.
  if (error == ELOOP)
    failWithDetail(FailureKind::BadFileName,
                   std::string(subject) + ": a symbolic link, not followed in a data directory",
                   where);
  failWithDetail(failureOfErrno(error), std::string(subject) + ": " + std::strerror(error), where);
}

}  // namespace kartei
