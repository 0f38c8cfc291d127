#include "platform/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/failure.h"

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

struct DosFile {
  std::string name;  // in capitals
  fs::path path;
};

// The ordinary files of `directory` whose names are DOS names; none when
// the directory does not exist.
std::vector<DosFile> dosFiles(const fs::path& directory) {
  std::vector<DosFile> files;
  std::error_code error;
  fs::directory_iterator entry(orCurrent(directory), error);
  if (error == std::errc::no_such_file_or_directory) return files;
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string fileName = entry->path().filename().string();
    std::error_code statusError;
    if (isDosName(fileName) && entry->is_regular_file(statusError)) {
      files.push_back({upperCase(fileName), entry->path()});
    }
  }
  if (error) failForErrno(error.value());
  return files;
}

// The file that `name` (in capitals) finds in `directory`: the one spelt in
// capitals if there is one, otherwise the first by spelling.
std::optional<fs::path> findExisting(const fs::path& directory, const std::string& name) {
  std::optional<fs::path> found;
  for (const DosFile& file : dosFiles(directory)) {
    if (file.name != name) continue;
    if (file.path.filename() == name) return file.path;
    if (!found || file.path < *found) found = file.path;
  }
  return found;
}

// A file descriptor closed by its owner's end.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {
    if (fd_ < 0) failForErrno(errno);
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  // Closes now, so that an error of the close is seen.
  void close() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) failForErrno(errno);
  }

 private:
  int fd_;
};

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) failForErrno(errno);
    if (written == 0) fail(FailureKind::DeviceIOError);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void syncDescriptor(int fd) {
  // EINVAL: the file system has no way to flush this file (a directory, say).
  if (::fsync(fd) != 0 && errno != EINVAL) failForErrno(errno);
}

void syncDirectory(const fs::path& directory) {
  Descriptor descriptor(::open(orCurrent(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  syncDescriptor(descriptor.fd());
  descriptor.close();
}

// A new hidden file beside `target` that is removed again unless it has been
// renamed into place. Its name begins with a point, so it is never a DOS name.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target)
      : path_(uniquePath(target)), descriptor_(createdFd()) {}
  ~TemporaryFile() {
    if (!renamed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write(std::string_view bytes) { writeAll(descriptor_.fd(), bytes); }

  // Flushes the contents to the disk, then renames the file over `target`.
  void renameOver(const fs::path& target) {
    syncDescriptor(descriptor_.fd());
    descriptor_.close();
    if (::rename(path_.c_str(), target.c_str()) != 0) failForErrno(errno);
    renamed_ = true;
  }

 private:
  static fs::path uniquePath(const fs::path& target) {
    static unsigned counter = 0;
    std::string name = ".";
    name.append(target.filename().string()).append(".").append(std::to_string(::getpid()));
    name.append(".").append(std::to_string(++counter));
    return target.parent_path() / name;
  }
  int createdFd() const {
    return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }

  fs::path path_;
  Descriptor descriptor_;
  bool renamed_ = false;
};

}  // namespace

bool isDosName(std::string_view name) { return hasDosShape(name, isNameCharacter); }

Disk::Disk(std::array<fs::path, 4> drives, fs::path currentDirectory)
    : drives_(std::move(drives)), currentDirectory_(std::move(currentDirectory)) {}

Disk::Parsed Disk::splitDrive(std::string_view dosName) const {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    const char letter = upper(dosName[0]);
    if (letter < 'A' || letter > 'D') fail(FailureKind::BadFileName);
    return {drives_[static_cast<std::size_t>(letter - 'A')], upperCase(dosName.substr(2))};
  }
  return {currentDirectory_, upperCase(dosName)};
}

Disk::Parsed Disk::parse(std::string_view dosName) const {
  Parsed parsed = splitDrive(dosName);
  if (!isDosName(parsed.name)) fail(FailureKind::BadFileName);
  return parsed;
}

fs::path Disk::existingPath(std::string_view dosName) const {
  const Parsed parsed = parse(dosName);
  const std::optional<fs::path> path = findExisting(parsed.directory, parsed.name);
  if (!path) fail(FailureKind::FileNotFound);
  return *path;
}

fs::path Disk::pathForCreate(std::string_view dosName) const {
  const Parsed parsed = parse(dosName);
  return findExisting(parsed.directory, parsed.name).value_or(parsed.directory / parsed.name);
}

bool Disk::exists(std::string_view dosName) const {
  const Parsed parsed = parse(dosName);
  return findExisting(parsed.directory, parsed.name).has_value();
}

void Disk::remove(std::string_view dosName) const {
  if (::unlink(existingPath(dosName).c_str()) != 0) failForErrno(errno);
}

std::vector<std::string> Disk::list(std::string_view pattern) const {
  const Parsed parsed = splitDrive(pattern);
  if (!hasDosShape(parsed.name, isPatternCharacter)) fail(FailureKind::BadFileName);
  std::vector<std::string> names;
  for (const DosFile& file : dosFiles(parsed.directory)) {
    if (matchesPattern(parsed.name, file.name)) names.push_back(file.name);
  }
  if (names.empty()) fail(FailureKind::FileNotFound);
  std::sort(names.begin(), names.end());
  // Names differing only in case are one name here.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

Bytes Disk::readAll(std::string_view dosName) const {
  Descriptor descriptor(::open(existingPath(dosName).c_str(), O_RDONLY | O_CLOEXEC));
  Bytes contents;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(descriptor.fd(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failForErrno(errno);
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

void Disk::replaceWhole(std::string_view dosName, const Bytes& contents) const {
  const fs::path target = pathForCreate(dosName);
  TemporaryFile temporary(target);
  temporary.write(contents);
  temporary.renameOver(target);
  syncDirectory(target.parent_path());
}

RandomAccessFile::RandomAccessFile(const fs::path& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
  if (fd_ < 0) failForErrno(errno);
}

RandomAccessFile::~RandomAccessFile() { ::close(fd_); }

std::uint64_t RandomAccessFile::size() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) failForErrno(errno);
  return static_cast<std::uint64_t>(status.st_size);
}

Bytes RandomAccessFile::readAt(std::uint64_t offset, std::size_t length) const {
  Bytes bytes(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got =
        ::pread(fd_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failForErrno(errno);
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void RandomAccessFile::writeAt(std::uint64_t offset, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) failForErrno(errno);
    if (written == 0) fail(FailureKind::DeviceIOError);
    done += static_cast<std::size_t>(written);
  }
}

void RandomAccessFile::extendTo(std::uint64_t length) {
  if (size() >= length) return;
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) failForErrno(errno);
  }
}

void failForErrno(int error) {
  switch (error) {
    case ENOENT: fail(FailureKind::FileNotFound);
    case ENOSPC:
    case EDQUOT: fail(FailureKind::DiskFull);
    case EROFS:
    case EACCES:
    case EPERM: fail(FailureKind::DiskWriteProtect);
    case EIO: fail(FailureKind::DiskMediaError);
    case EMFILE:
    case ENFILE: fail(FailureKind::TooManyFiles);
    case ENOTDIR:
    case ENAMETOOLONG: fail(FailureKind::BadFileName);
    default: fail(FailureKind::DeviceIOError);
  }
}

}  // namespace kartei
