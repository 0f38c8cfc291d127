#include "platform/files/disk.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/files/database_files.h"
#include "platform/files/file_openings.h"
#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"
#include "platform/ground/file_owners.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

struct DosFile {
  std::string name;      // in capitals
  std::string fileName;  // as the directory spells it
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

// The entries among `entries` whose names are DOS names, all but the
// directories. A link, a FIFO, a device or a socket is kept so that a name
// that finds one is refused rather than created beside it.
std::vector<DosFile> dosFiles(const std::vector<DirectoryEntry>& entries) {
  std::vector<DosFile> files;
  for (const DirectoryEntry& entry : entries) {
    // The type the directory gives its entries, so that no file is looked at.
    if (isDosName(entry.name) && entry.type != EntryType::Directory)
      files.push_back({asciiUpper(entry.name), entry.name, entry.type});
  }
  return files;
}

// The entry spelt `name` (in capitals) in `directory`, one look at it.
std::optional<DosFile> fileInCapitals(FileSystem& fileSystem, const fs::path& directory,
                                      const std::string& name) {
  const EntryType type = fileSystem.typeOf(entryPath(directory, name));
  if (type == EntryType::Missing || type == EntryType::Directory) return std::nullopt;
  return DosFile{name, name, type};
}

// The file among `files` that `name` (in capitals) finds: the one spelt in
// capitals if there is one, otherwise the first by spelling.
std::optional<DosFile> fileNamed(std::vector<DosFile> files, const std::string& name) {
  std::optional<DosFile> found;
  for (DosFile& file : files) {
    if (file.name != name) continue;
    if (file.fileName == name) return std::move(file);
    if (!found || file.fileName < found->fileName) found = std::move(file);
  }
  return found;
}

void syncDirectory(FileSystem& fileSystem, const fs::path& directory, Where where) {
  const fs::path& path = orCurrent(directory);
  if (const int error = fileSystem.syncDirectory(path)) failForErrno(error, path.string(), where);
}

// The temporary file that is to replace `target`, its failures naming
// `subject`, the file it is to be: the hidden one is no file of the user's.
std::unique_ptr<TemporaryFile> createTemporary(FileSystem& fileSystem, const fs::path& target,
                                               std::string_view subject, Where where) {
  std::unique_ptr<TemporaryFile> temporary;
  if (const int error = TemporaryFile::create(fileSystem, target, Creation::CreateNew, temporary))
    failForErrno(error, subject, where);
  return temporary;
}

void writeTemporary(TemporaryFile& temporary, std::string_view bytes, std::string_view subject,
                    Where where) {
  if (const int error = temporary.write(bytes)) failForErrno(error, subject, where);
}

// Puts `temporary` in the place of `target`. A link there is refused: a
// rename would put the file in its place, and an opening would reach
// wherever it points, so neither is done.
void putInPlace(FileSystem& fileSystem, TemporaryFile& temporary, const fs::path& target,
                Durability durability, std::string_view subject, Where where) {
  if (fileSystem.typeOf(target) == EntryType::Link) failForErrno(ELOOP, subject, where);
  if (const int error = temporary.renameOverTarget(durability))
    failForErrno(error, subject, where);
  if (durability == Durability::Durable) syncDirectory(fileSystem, target.parent_path(), where);
}

// The temporary files of `directory` that a killed run left.
void addLeftTemporaries(FileSystem& fileSystem, const fs::path& directory, Where where,
                        std::vector<fs::path>& left) {
  for (const DirectoryEntry& entry : entriesOf(fileSystem, directory, where)) {
    if (isLeftTemporary(fileSystem, entry))
      left.push_back(entryPath(orCurrent(directory), entry.name));
  }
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

[[noreturn]] void failBadName(std::string_view dosName, Where where) {
  failWithDetail(FailureKind::BadFileName,
                 "\"" + std::string(dosName) +
                     "\": not a file name of the system (a drive A: to D:, 1 to 8 letters, "
                     "digits or !#$%&'()-@^_`{}~, a point and 1 to 3 more)",
                 where);
}

}  // namespace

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

std::vector<DirectoryEntry> Disk::namesOf(const fs::path& directory, Where where) const {
  if (held_.directory == directory) return held_.names;
  std::vector<DirectoryEntry> names = entriesOf(fileSystem_, directory, where);
  if (held_.holding && !held_.directory) {
    held_.directory = directory;
    held_.names = names;
  }
  return names;
}

std::optional<fs::path> Disk::findExisting(const Parsed& parsed, std::string_view dosName,
                                           Where where) const {
  const fs::path& directory = orCurrent(parsed.directory);
  // The spelling in capitals comes first, and one look at it finds it;
  // names held answer without it.
  std::optional<DosFile> found;
  if (held_.directory != directory) found = fileInCapitals(fileSystem_, directory, parsed.name);
  if (!found) found = fileNamed(dosFiles(namesOf(directory, where)), parsed.name);
  if (!found) return std::nullopt;
  fs::path path = entryPath(directory, found->fileName);
  if (found->type == EntryType::Other)
    failWithDetail(
        FailureKind::BadFileName,
        fileSubject(dosName, path) + ": a FIFO, a device or a socket, not a regular file", where);
  return path;
}

fs::path Disk::existingPath(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  const std::optional<fs::path> path = findExisting(parsed, dosName, where);
  if (!path)
    failForErrno(ENOENT, fileSubject(dosName, entryPath(parsed.directory, parsed.name)), where);
  return *path;
}

fs::path Disk::pathForCreate(std::string_view dosName, Where where) const {
  held_ = {};  // the name may be created next
  const Parsed parsed = parse(dosName);
  return findExisting(parsed, dosName, where).value_or(entryPath(parsed.directory, parsed.name));
}

std::optional<fs::path> Disk::find(std::string_view dosName, Where where) const {
  return findExisting(parse(dosName), dosName, where);
}

bool Disk::exists(std::string_view dosName, Where where) const {
  return find(dosName, where).has_value();
}

int Disk::identify(std::string_view dosName, FileIdentity& identity, bool& settled,
                   Where where) const {
  const Parsed parsed = parse(dosName);
  const fs::path capitals = entryPath(orCurrent(parsed.directory), parsed.name);
  const int error = fileSystem_.identify(capitals, identity, settled);
  if (error != ENOENT) return error;
  // No regular file in capitals: the one of another spelling, if any.
  const std::optional<fs::path> path = findExisting(parsed, dosName, where);
  if (!path || *path == capitals) return ENOENT;
  return fileSystem_.identify(*path, identity, settled);
}

void Disk::remove(std::string_view dosName, Where where) const {
  const fs::path path = existingPath(dosName, where);
  held_ = {};
  if (const int error = fileSystem_.unlink(path))
    failForErrno(error, fileSubject(dosName, path), where);
}

std::vector<std::string> Disk::list(std::string_view pattern, Where where) const {
  const Parsed parsed = splitDrive(pattern);
  if (!isDosPattern(parsed.name)) failBadName(pattern, where);
  std::vector<std::string> names;
  for (const DosFile& file : dosFiles(namesOf(orCurrent(parsed.directory), where))) {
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
  const std::string subject = fileSubject(dosName, target);
  const std::unique_ptr<TemporaryFile> temporary =
      createTemporary(fileSystem_, target, subject, where);
  writeTemporary(*temporary, contents, subject, where);
  putInPlace(fileSystem_, *temporary, target, durability, subject, where);
}

void Disk::copyFile(std::string_view from, std::string_view to, std::uint64_t limit,
                    Where where) const {
  const fs::path source = existingPath(from, where);
  const std::string subject = fileSubject(from, source);
  const std::unique_ptr<OpenFile> file = openForReading(fileSystem_, source, subject, where);
  const fs::path target = pathForCreate(to, where);
  const std::string targetSubject = fileSubject(to, target);
  const std::unique_ptr<TemporaryFile> temporary =
      createTemporary(fileSystem_, target, targetSubject, where);
  constexpr std::size_t kPiece = 256 * 1024;
  const std::unique_ptr<char[]> piece = std::make_unique<char[]>(kPiece);
  for (std::uint64_t done = 0; done < limit;) {
    std::size_t got = 0;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit - done));
    if (const int error = file->readAt(done, std::span<char>(piece.get(), wanted), got))
      failForErrno(error, subject, where);
    if (got == 0) break;
    writeTemporary(*temporary, std::string_view(piece.get(), got), targetSubject, where);
    done += got;
  }
  putInPlace(fileSystem_, *temporary, target, Durability::Durable, targetSubject, where);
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
  held_ = {};
  for (const fs::path& path : leftTemporaries(baseName, where)) {
    const int error = fileSystem_.unlink(path);
    if (error != 0 && error != ENOENT && !refusesWriting(error))
      failForErrno(error, path.string(), where);
  }
}

fs::path Disk::hiddenPath(std::string_view baseName, std::string_view suffix) const {
  const Parsed parsed = parse(baseName);
  return entryPath(orCurrent(parsed.directory), "." + parsed.name + std::string(suffix));
}

EntryType Disk::typeOf(const fs::path& path, Where) const { return fileSystem_.typeOf(path); }

std::string Disk::strangeJournalFault(const fs::path& path, std::string_view baseName,
                                      Where where) const {
  const Ownership journal = ownershipOfPath(fileSystem_, path, where);
  // A journal of ours whoever owns the .DTA: no need to look it up.
  if (isFileOfOurs(journal, {}, runningUser())) return {};
  const std::string dataName = databaseFileName(baseName, DatabaseFile::data);
  std::uint32_t dataOwner = runningUser();
  if (const std::optional<fs::path> data = find(dataName, where))
    dataOwner = ownershipOfPath(fileSystem_, *data, where).owner;
  if (isFileOfOurs(journal, {}, dataOwner)) return {};
  return "it " + strangeJournalText(journal, dataOwner, dataName) +
         ", and only its owner or the directory's may remove it";
}

bool Disk::removeHidden(const fs::path& path, Where where) const {
  held_ = {};
  const int error = fileSystem_.unlink(path);
  if (error == ENOENT) return false;
  if (error != 0) failForErrno(error, path.string(), where);
  return true;
}

void Disk::syncDirectoryOf(std::string_view baseName, Where where) const {
  syncDirectory(fileSystem_, splitDrive(baseName).directory, where);
}

}  // namespace kartei
