#include "platform/disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/failure.h"
#include "platform/file_faults.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upper);
  return result;
}

bool isNameCharacter(char c) {
  constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         kPunctuation.find(c) != std::string_view::npos;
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

// A fault point (file_faults.h) before an operation on `subject` that
// changes the disk: raises the planned failure; false when the operation
// must do nothing (the power is cut, or the write is lost).
bool mayChange(std::string_view operation, std::string_view subject, Where where) {
  FileFaultPlan* plan = FileFaultPlan::installed();
  if (plan == nullptr) return true;
  const std::optional<FileFault> fault = plan->meet(operation, subject);
  if (!fault) return true;
  switch (*fault) {
    case FileFault::DiskFull:
      failForErrno(ENOSPC, subject, where);
    case FileFault::MediaError:
      failForErrno(EIO, subject, where);
    case FileFault::PowerCut:
    case FileFault::LostWrite:
      break;
  }
  return false;
}

// True after a planned power cut: not even a clean-up may change the disk.
bool powerIsCut() {
  const FileFaultPlan* plan = FileFaultPlan::installed();
  return plan != nullptr && plan->powerIsCut();
}

// Opens `path` with `flags` (O_CREAT among them). Creating the file is a
// fault point; a file that a power cut kept from being created is the null
// device, which reads as empty (and nothing is written after the cut).
int openCreating(const fs::path& path, int flags, std::string_view subject, Where where) {
  struct stat status {};
  if (FileFaultPlan::installed() != nullptr && ::lstat(path.c_str(), &status) != 0 &&
      !mayChange("create", subject, where))
    return ::open("/dev/null", (flags & O_ACCMODE) | O_CLOEXEC);
  return ::open(path.c_str(), flags, 0644);
}

// True for the errors of a disk, a directory or a file that allows no
// writing (a read-only mount, no write permission, an immutable file).
bool refusesWriting(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// A descriptor of a file of a data directory, and the error that refused
// writing when the file could be opened for reading only (0 otherwise).
struct OpenedFile {
  int fd;
  int writeError;
};

// Opens `path` for reading and writing, created empty when missing if
// `create`, without following a link; for reading only when writing is
// refused. On failure fd is negative and errno the error (that of writing
// when reading fails too).
OpenedFile openForUpdate(const fs::path& path, bool create, std::string_view subject, Where where) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  const int fd =
      create ? openCreating(path, flags | O_CREAT, subject, where) : ::open(path.c_str(), flags);
  if (fd >= 0 || !refusesWriting(errno)) return {fd, 0};
  const int writeError = errno;
  const int readOnly = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (readOnly < 0) errno = writeError;
  return {readOnly, writeError};
}

struct DosFile {
  std::string name;  // in capitals
  fs::path path;
  bool link = false;  // a symbolic link, which is never followed
};

// The ordinary files and the links of `directory` whose names are DOS
// names; none when the directory does not exist. A link is kept so that a
// name that finds one is refused rather than created beside it.
std::vector<DosFile> dosFiles(const fs::path& directory, Where where) {
  std::vector<DosFile> files;
  std::error_code error;
  fs::directory_iterator entry(orCurrent(directory), error);
  if (error == std::errc::no_such_file_or_directory) return files;
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string fileName = entry->path().filename().string();
    if (!isDosName(fileName)) continue;
    // The type the directory gives its entries, so that no file is looked at.
    std::error_code typeError;
    const bool link = entry->is_symlink(typeError);
    if (link || entry->is_regular_file(typeError))
      files.push_back({upperCase(fileName), entry->path(), link});
  }
  if (error) failForErrno(error.value(), orCurrent(directory).string(), where);
  return files;
}

// The file that `name` (in capitals) finds in `directory`: the one spelt in
// capitals if there is one, otherwise the first by spelling.
std::optional<fs::path> findExisting(const fs::path& directory, const std::string& name,
                                     Where where) {
  // The spelling in capitals comes first, and one look at it finds it.
  const fs::path capitals = orCurrent(directory) / name;
  struct stat status {};
  if (::lstat(capitals.c_str(), &status) == 0 &&
      (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
    return capitals;
  std::optional<fs::path> found;
  for (const DosFile& file : dosFiles(directory, where)) {
    if (file.name != name) continue;
    if (file.path.filename() == name) return file.path;
    if (!found || file.path < *found) found = file.path;
  }
  return found;
}

// A file descriptor closed by its owner's end. Failures name `subject`.
class Descriptor {
 public:
  Descriptor(int fd, std::string subject, Where where) : fd_(fd), subject_(std::move(subject)) {
    if (fd_ < 0) failForErrno(errno, subject_, where);
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  const std::string& subject() const { return subject_; }
  // Closes now, so that an error of the close is seen.
  void close(Where where) {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) failForErrno(errno, subject_, where);
  }

 private:
  int fd_;
  std::string subject_;
};

// Writes every byte, however many calls of `writeSome` (a write or a pwrite
// of `size` bytes at `data`, the `done` before them written) it takes.
template <typename WriteSome>
void writeEvery(std::string_view bytes, std::string_view subject, Where where,
                WriteSome writeSome) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = writeSome(bytes.data() + done, bytes.size() - done, done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) failForErrno(errno, subject, where);
    if (written == 0) fail(FailureKind::DeviceIOError, where);
    done += static_cast<std::size_t>(written);
  }
}

void writeAll(const Descriptor& descriptor, std::string_view bytes, Where where) {
  if (!mayChange("write", descriptor.subject(), where)) return;
  writeEvery(bytes, descriptor.subject(), where,
             [&descriptor](const char* data, std::size_t size, std::size_t) {
               return ::write(descriptor.fd(), data, size);
             });
}

void syncDescriptor(int fd, std::string_view subject, Where where) {
  if (!mayChange("flush", subject, where)) return;
  // EINVAL: the file system has no way to flush this file (a directory, say).
  if (::fdatasync(fd) != 0 && errno != EINVAL) failForErrno(errno, subject, where);
}

void syncDirectory(const fs::path& directory, Where where) {
  const std::string path = orCurrent(directory).string();
  Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path, where);
  syncDescriptor(descriptor.fd(), path, where);
  descriptor.close(where);
}

// The failure of a link at `path`: a rename would put the file in its place
// and an opening would reach wherever it points, so neither is done.
void refuseLink(const fs::path& path, std::string_view subject, Where where) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
    failForErrno(ELOOP, subject, where);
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

// A new hidden file beside `target` that is removed again unless it has been
// renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(const fs::path& target, Where where)
      : path_(uniquePath(target)),
        descriptor_(openCreating(path_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                 path_.string(), where),
                    path_.string(), where) {}
  ~TemporaryFile() {
    if (!renamed_ && !powerIsCut()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view bytes, Where where) { writeAll(descriptor_, bytes, where); }

  // Flushes the contents to the disk (for a durable replace), then renames
  // the file over `target`.
  void renameOver(const fs::path& target, std::string_view subject, Durability durability,
                  Where where) {
    if (durability == Durability::Durable)
      syncDescriptor(descriptor_.fd(), descriptor_.subject(), where);
    descriptor_.close(where);
    refuseLink(target, subject, where);
    if (!mayChange("rename", subject, where)) return;
    if (::rename(path_.c_str(), target.c_str()) != 0) failForErrno(errno, subject, where);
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

  fs::path path_;
  Descriptor descriptor_;
  bool renamed_ = false;
};

// The hidden temporary files of `directory` that a run killed while
// replacing a file left there: ordinary files only (a directory or a link
// of that shape is someone else's), whose process is gone.
std::vector<fs::path> leftTemporariesIn(const fs::path& directory, Where where) {
  std::vector<fs::path> left;
  std::error_code error;
  fs::directory_iterator entry(orCurrent(directory), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const pid_t owner = temporaryOwner(entry->path().filename().string());
    std::error_code typeError;
    if (owner > 0 && !entry->is_symlink(typeError) && entry->is_regular_file(typeError) &&
        temporaryIsLeft(owner))
      left.push_back(entry->path());
  }
  if (error && error != std::errc::no_such_file_or_directory)
    failForErrno(error.value(), orCurrent(directory).string(), where);
  return left;
}

void removeLeftTemporariesIn(const fs::path& directory, Where where) {
  for (const fs::path& path : leftTemporariesIn(directory, where)) {
    // A directory that allows no writing keeps them for a run that may write.
    if (mayChange("remove", path.string(), where) && ::unlink(path.c_str()) != 0 &&
        errno != ENOENT && !refusesWriting(errno))
      failForErrno(errno, path.string(), where);
  }
}

// An advisory lock of the whole file on the open file description, so that
// it passes across exec with the descriptor and no other opening of the
// file, in this process or another, can take it meanwhile. A descriptor
// open for reading only takes a shared lock: runs that only read may browse
// together, but none while a run that writes holds the file, nor the other
// way round. False when another opening holds a lock in the way.
bool placeLock(int fd, std::string_view subject, Where where) {
  struct flock lock {};
  lock.l_type = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) return false;
    if (errno != EINTR) failForErrno(errno, subject, where);
  }
  return true;
}

// The process that holds a lock on the file (device, inode), found through
// the open files of the processes this user may look at; 0 when not found.
pid_t lockHolder(dev_t device, ino_t inode) {
  std::error_code error;
  for (fs::directory_iterator process("/proc", error);
       !error && process != fs::directory_iterator(); process.increment(error)) {
    const std::string name = process->path().filename().string();
    if (!allDigits(name)) continue;
    const auto pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError);
         !fdError && fd != fs::directory_iterator(); fd.increment(fdError)) {
      struct stat status {};
      if (::stat(fd->path().c_str(), &status) != 0) continue;
      if (status.st_dev != device || status.st_ino != inode) continue;
      std::ifstream info(process->path() / "fdinfo" / fd->path().filename());
      std::string line;
      while (std::getline(info, line))
        if (line.rfind("lock:", 0) == 0) return pid;
    }
  }
  return 0;
}

[[noreturn]] void failDatabaseInUse(std::string_view baseName, int fd, Where where) {
  struct stat status {};
  const pid_t holder = ::fstat(fd, &status) == 0 ? lockHolder(status.st_dev, status.st_ino) : 0;
  std::string message = std::string(baseName) + " is open in another run";
  if (holder > 0) message += " (process " + std::to_string(holder) + ")";
  ::close(fd);
  failWithMessage(FailureKind::DatabaseInUse, message, where);
}

bool sameFile(int fd, const fs::path& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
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

Disk::Disk(std::array<fs::path, 4> drives, fs::path currentDirectory)
    : drives_(std::move(drives)), currentDirectory_(std::move(currentDirectory)) {}

Disk::Parsed Disk::splitDrive(std::string_view dosName) const {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    const char letter = upper(dosName[0]);
    if (letter < 'A' || letter > 'D') failBadName(dosName, Where::current());
    return {drives_[static_cast<std::size_t>(letter - 'A')], upperCase(dosName.substr(2))};
  }
  return {currentDirectory_, upperCase(dosName)};
}

Disk::Parsed Disk::parse(std::string_view dosName) const {
  Parsed parsed = splitDrive(dosName);
  if (!isDosName(parsed.name)) failBadName(dosName, Where::current());
  return parsed;
}

fs::path Disk::existingPath(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  const std::optional<fs::path> path = findExisting(parsed.directory, parsed.name, where);
  if (!path) failForErrno(ENOENT, fileSubject(dosName, parsed.directory / parsed.name), where);
  return *path;
}

fs::path Disk::pathForCreate(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  return findExisting(parsed.directory, parsed.name, where)
      .value_or(parsed.directory / parsed.name);
}

bool Disk::exists(std::string_view dosName, Where where) const {
  const Parsed parsed = parse(dosName);
  return findExisting(parsed.directory, parsed.name, where).has_value();
}

void Disk::remove(std::string_view dosName, Where where) const {
  const fs::path path = existingPath(dosName, where);
  const std::string subject = fileSubject(dosName, path);
  if (mayChange("remove", subject, where) && ::unlink(path.c_str()) != 0)
    failForErrno(errno, subject, where);
}

std::vector<std::string> Disk::list(std::string_view pattern, Where where) const {
  const Parsed parsed = splitDrive(pattern);
  if (!hasDosShape(parsed.name, isPatternCharacter)) failBadName(pattern, where);
  std::vector<std::string> names;
  for (const DosFile& file : dosFiles(parsed.directory, where)) {
    if (!file.link && matchesPattern(parsed.name, file.name)) names.push_back(file.name);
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
  Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW),
                        fileSubject(dosName, path), where);
  Bytes contents;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(descriptor.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failForErrno(errno, descriptor.subject(), where);
    if (got == 0) return contents;
    const std::string_view piece(buffer, static_cast<std::size_t>(got));
    contents.append(piece);
    if (!textEnd) continue;
    if (piece.find(textEnd->endByte) != std::string_view::npos) return contents;
    if (contents.size() > textEnd->limit)
      throw Failure(FailureKind::FileTooLarge, "File too large: " + std::string(dosName), where,
                    descriptor.subject() + ": more than " + std::to_string(textEnd->limit) +
                        " bytes before its end, larger than any text file of the system");
  }
}

void Disk::replaceWhole(std::string_view dosName, const Bytes& contents, Durability durability,
                        Where where) const {
  const fs::path target = pathForCreate(dosName, where);
  TemporaryFile temporary(target, where);
  temporary.write(contents, where);
  temporary.renameOver(target, fileSubject(dosName, target), durability, where);
  if (durability == Durability::Durable) syncDirectory(target.parent_path(), where);
}

fs::path Disk::hiddenPath(std::string_view baseName, std::string_view suffix) const {
  const Parsed parsed = parse(baseName);
  return orCurrent(parsed.directory) / ("." + parsed.name + std::string(suffix));
}

bool Disk::isOrdinaryFile(const fs::path& path, Where where) const {
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) return S_ISREG(status.st_mode);
  if (errno != ENOENT) failForErrno(errno, path.string(), where);
  return false;
}

bool Disk::removeHidden(const fs::path& path, Where where) const {
  if (!mayChange("remove", path.string(), where)) return true;
  if (::unlink(path.c_str()) == 0) return true;
  if (errno != ENOENT) failForErrno(errno, path.string(), where);
  return false;
}

void Disk::syncDirectoryOf(std::string_view baseName, Where where) const {
  syncDirectory(splitDrive(baseName).directory, where);
}

void Disk::removeLeftTemporaries(std::string_view baseName, Where where) const {
  removeLeftTemporariesIn(splitDrive(baseName).directory, where);
  removeLeftTemporariesIn(currentDirectory_, where);
}

std::vector<fs::path> Disk::leftTemporaries(std::string_view baseName, Where where) const {
  std::vector<fs::path> left = leftTemporariesIn(splitDrive(baseName).directory, where);
  if (orCurrent(currentDirectory_) != orCurrent(splitDrive(baseName).directory))
    for (fs::path& path : leftTemporariesIn(currentDirectory_, where)) left.push_back(std::move(path));
  return left;
}

std::optional<DatabaseLock> Disk::takeHandedLock(const fs::path& path, const std::string& subject,
                                                 Where where) {
  const int handed = std::exchange(handedLock_, -1);
  if (handed < 0) return std::nullopt;
  if (!sameFile(handed, path)) {
    ::close(handed);  // the lock of a database this run no longer opens
    return std::nullopt;
  }
  ::fcntl(handed, F_SETFD, FD_CLOEXEC);
  // The lock is this description's already; placing it again only confirms
  // it. A descriptor that holds none is let go, and the file locked anew.
  if (placeLock(handed, subject, where)) return DatabaseLock(handed, true);
  ::close(handed);
  return std::nullopt;
}

std::optional<DatabaseLock> Disk::lockDataFile(std::string_view baseName, LockWay way,
                                               Where where) {
  const std::string dataName = std::string(baseName) + ".DTA";
  const bool create = way == LockWay::Create;
  const fs::path path = create ? pathForCreate(dataName, where) : existingPath(dataName, where);
  const std::string subject = fileSubject(dataName, path);
  if (std::optional<DatabaseLock> handed = takeHandedLock(path, subject, where)) return handed;
  const int fd = way == LockWay::Reading
                     ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)
                     : openForUpdate(path, create, subject, where).fd;
  if (fd < 0) failForErrno(errno, subject, where);
  if (placeLock(fd, subject, where)) return DatabaseLock(fd, false);
  if (way != LockWay::Existing) failDatabaseInUse(baseName, fd, where);
  ::close(fd);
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

DatabaseLock::DatabaseLock(DatabaseLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), handed_(other.handed_) {}

DatabaseLock& DatabaseLock::operator=(DatabaseLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    handed_ = other.handed_;
  }
  return *this;
}

DatabaseLock::~DatabaseLock() {
  if (fd_ >= 0) ::close(fd_);
}

int DatabaseLock::handOn() {
  ::fcntl(fd_, F_SETFD, 0);
  return fd_;
}

RandomAccessFile::RandomAccessFile(const fs::path& path, std::string subject, Mode mode,
                                   Where where)
    : subject_(std::move(subject)) {
  if (mode == Mode::ReadOnly) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) failForErrno(errno, subject_, where);
    writeError_ = EROFS;  // a check writes nothing, whatever the disk allows
    return;
  }
  const OpenedFile opened = openForUpdate(path, mode == Mode::Create, subject_, where);
  if (opened.fd < 0) failForErrno(errno, subject_, where);
  fd_ = opened.fd;
  writeError_ = opened.writeError;
}

RandomAccessFile::~RandomAccessFile() { ::close(fd_); }

std::uint64_t RandomAccessFile::size(Where where) const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) failForErrno(errno, subject_, where);
  return static_cast<std::uint64_t>(status.st_size);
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
    const ssize_t got =
        ::pread(fd_, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failForErrno(errno, subject_, where);
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void RandomAccessFile::writeAt(std::uint64_t offset, std::string_view bytes, Where where) {
  requireWritable(where);
  if (!mayChange("write", subject_, where)) return;
  writeEvery(bytes, subject_, where,
             [this, offset](const char* data, std::size_t size, std::size_t done) {
               return ::pwrite(fd_, data, size, static_cast<off_t>(offset + done));
             });
}

void RandomAccessFile::extendTo(std::uint64_t length, Where where) {
  if (size(where) >= length) return;
  requireWritable(where);
  if (!mayChange("extend", subject_, where)) return;
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) failForErrno(errno, subject_, where);
  }
}

void RandomAccessFile::truncateTo(std::uint64_t length, Where where) {
  if (size(where) == length) return;
  requireWritable(where);
  if (!mayChange(size(where) < length ? "extend" : "truncate", subject_, where)) return;
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) failForErrno(errno, subject_, where);
  }
}

void RandomAccessFile::flush(Where where) {
  if (writable()) syncDescriptor(fd_, subject_, where);
}

void RandomAccessFile::requireWritable(Where where) const {
  if (!writable()) failForErrno(writeError_, subject_, where);
}

std::string fileSubject(std::string_view dosName, const fs::path& path) {
  return std::string(dosName) + " (" + path.string() + ")";
}

namespace {

FailureKind failureOfErrno(int error) {
  switch (error) {
    case ENOENT:
      return FailureKind::FileNotFound;
    case ENOSPC:
    case EDQUOT:
      return FailureKind::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return FailureKind::DiskWriteProtect;
    case EIO:
      return FailureKind::DiskMediaError;
    case EMFILE:
    case ENFILE:
      return FailureKind::TooManyFiles;
    case ENOTDIR:
    case ENAMETOOLONG:
      return FailureKind::BadFileName;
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
