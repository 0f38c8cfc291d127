// The operating system's file system: each call is the one system call
// that does it, on a descriptor that one FileDescriptor owns.

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/ground/descriptor.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

// Repeats `call` while a signal breaks it off; its result otherwise.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

int errorOf(int result) { return result < 0 ? errno : 0; }

// `offset` as the system's file offset, when it is one.
std::optional<off_t> systemOffset(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::nullopt;
  return static_cast<off_t>(offset);
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process that holds a lock on the file (device, inode), found through
// the open files of the processes this user may look at; 0 when not found.
int lockHolderOf(dev_t device, ino_t inode) {
  std::error_code error;
  for (fs::directory_iterator process("/proc", error);
       !error && process != fs::directory_iterator(); process.increment(error)) {
    const std::string name = process->path().filename().string();
    if (!allDigits(name) || std::stol(name) == ::getpid()) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError);
         !fdError && fd != fs::directory_iterator(); fd.increment(fdError)) {
      struct stat status {};
      if (::stat(fd->path().c_str(), &status) != 0) continue;
      if (status.st_dev != device || status.st_ino != inode) continue;
      std::ifstream info(process->path() / "fdinfo" / fd->path().filename());
      std::string line;
      while (std::getline(info, line))
        if (line.rfind("lock:", 0) == 0) return static_cast<int>(std::stol(name));
    }
  }
  return 0;
}

class PosixFile : public OpenFile {
 public:
  explicit PosixFile(FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

  int readAt(std::uint64_t offset, std::span<char> buffer, std::size_t& got) override {
    got = 0;
    const std::optional<off_t> start = systemOffset(offset);
    if (!start) return 0;  // beyond any end a file can have
    const ssize_t result =
        retried([&] { return ::pread(fd(), buffer.data(), buffer.size(), *start); });
    if (result < 0) return errno;
    got = static_cast<std::size_t>(result);
    return 0;
  }
  int writeAt(std::uint64_t offset, std::string_view bytes, std::size_t& written) override {
    const std::optional<off_t> start = systemOffset(offset);
    if (!start) return EFBIG;
    const ssize_t result =
        retried([&] { return ::pwrite(fd(), bytes.data(), bytes.size(), *start); });
    if (result < 0) return errno;
    written = static_cast<std::size_t>(result);
    return 0;
  }
  int size(std::uint64_t& length) override {
    struct stat status {};
    if (::fstat(fd(), &status) != 0) return errno;
    length = static_cast<std::uint64_t>(status.st_size);
    return 0;
  }
  int resize(std::uint64_t length) override {
    const std::optional<off_t> end = systemOffset(length);
    if (!end) return EFBIG;
    return errorOf(retried([&] { return ::ftruncate(fd(), *end); }));
  }
  int sync() override {
    // EINVAL: the file system has no way to flush this file.
    const int error = errorOf(retried([&] { return ::fdatasync(fd()); }));
    return error == EINVAL ? 0 : error;
  }
  int close() override { return errorOf(descriptor_.close()); }

  // An OFD lock: it belongs to the open file description, so it passes
  // across exec with the descriptor, and no other opening of the file, in
  // this process or another, can take it meanwhile.
  int lock() override {
    const int flags = ::fcntl(fd(), F_GETFL);
    if (flags < 0) return errno;
    struct flock lock {};
    lock.l_type = (flags & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int error = errorOf(retried([&] { return ::fcntl(fd(), F_OFD_SETLK, &lock); }));
    return error == EACCES ? EAGAIN : error;
  }
  int lockHolder() override {
    struct stat status {};
    return ::fstat(fd(), &status) == 0 ? lockHolderOf(status.st_dev, status.st_ino) : 0;
  }
  int ownership(Ownership& found) override {
    struct stat status {};
    if (::fstat(fd(), &status) != 0) return errno;
    found = ownershipOfStatus(status);
    return 0;
  }
  bool isAt(const fs::path& path) override {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd(), &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
  }
  int handOn(int& handle) override {
    if (::fcntl(fd(), F_SETFD, 0) != 0) return errno;
    handle = descriptor_.release();
    return 0;
  }

 private:
  int fd() const { return descriptor_.get(); }
  FileDescriptor descriptor_;
};

EntryType typeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryType::Regular;
  if (S_ISDIR(mode)) return EntryType::Directory;
  if (S_ISLNK(mode)) return EntryType::Link;
  return EntryType::Other;
}

EntryType typeOfDirent(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryType::Regular;
    case DT_DIR:
      return EntryType::Directory;
    case DT_LNK:
      return EntryType::Link;
    default:
      return EntryType::Other;
  }
}

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The local file systems of Linux whose change times are the kernel's own.
// A FAT file system's are its modification times, which any user may set;
// a network's or a FUSE one's come from elsewhere.
bool keepsChangeTimes(const fs::path& path) {
  struct statfs system {};
  if (::statfs(path.c_str(), &system) != 0) return false;
  switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

// A file mapped by mmap: what is not released yet stays mapped.
class MappedFile : public FileMapping {
 public:
  MappedFile(char* start, std::size_t length) : start_(start), length_(length) {}
  ~MappedFile() override { unmapBefore(length_); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const override { return {start_, length_}; }
  void releaseBefore(std::uint64_t offset) override {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    unmapBefore(static_cast<std::size_t>(std::min<std::uint64_t>(offset, length_)) / page * page);
  }

 private:
  // Unmaps the pages from the first one kept up to `end` (a page boundary,
  // or the end of the file).
  void unmapBefore(std::size_t end) {
    if (end <= released_) return;
    ::munmap(start_ + released_, end - released_);
    released_ = end;
  }

  char* start_;
  std::size_t length_;
  std::size_t released_ = 0;  // the bytes before it are no longer mapped
};

class PosixFileSystem : public FileSystem {
 public:
  int open(const fs::path& path, Access access, Creation creation,
           std::unique_ptr<OpenFile>& file) override {
    int flags = O_CLOEXEC | O_NOFOLLOW;
    flags |= access == Access::ReadWrite  ? O_RDWR
             : access == Access::ReadOnly ? O_RDONLY
                                          : O_WRONLY;
    if (creation != Creation::OpenExisting) flags |= O_CREAT;
    if (createsOnlyNew(creation)) flags |= O_EXCL;
    const mode_t mode = creation == Creation::CreateNewOwnerWrites ? 0644 : 0666;
    FileDescriptor descriptor(retried([&] { return ::open(path.c_str(), flags, mode); }));
    if (!descriptor.isOpen()) return errno;
    file = std::make_unique<PosixFile>(std::move(descriptor));
    return 0;
  }
  std::unique_ptr<OpenFile> takeOver(int handle) override {
    // A handle that is no open descriptor was never handed on.
    if (::fcntl(handle, F_SETFD, FD_CLOEXEC) != 0) return nullptr;
    return std::make_unique<PosixFile>(FileDescriptor(handle));
  }
  EntryType typeOf(const fs::path& path) override {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? typeOfMode(status.st_mode) : EntryType::Missing;
  }
  int ownershipOf(const fs::path& path, Ownership& found) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno;
    found = ownershipOfStatus(status);
    return 0;
  }
  // The directory read straight into a buffer on the stack: no stream of
  // the C library, whose opening asks for the directory's status and takes
  // a buffer of 32 KiB from the heap, each time.
  int list(const fs::path& directory, std::vector<DirectoryEntry>& entries) override {
    FileDescriptor descriptor(
        retried([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!descriptor.isOpen()) return errno;
    alignas(dirent64) char buffer[8192];
    for (;;) {
      const ssize_t got =
          retried([&] { return ::getdents64(descriptor.get(), buffer, sizeof buffer); });
      if (got <= 0) return got == 0 ? 0 : errno;
      addEntries(directory, std::span<const char>(buffer, static_cast<std::size_t>(got)), entries);
    }
  }
  int rename(const fs::path& from, const fs::path& to) override {
    return errorOf(::rename(from.c_str(), to.c_str()));
  }
  int unlink(const fs::path& path) override { return errorOf(::unlink(path.c_str())); }
  int syncDirectory(const fs::path& directory) override {
    FileDescriptor descriptor(
        retried([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!descriptor.isOpen()) return errno;
    PosixFile file(std::move(descriptor));
    if (const int error = file.sync()) return error;
    return file.close();
  }
  int processId() override { return ::getpid(); }
  bool processIsGone(int pid) override { return ::kill(pid, 0) != 0 && errno == ESRCH; }
  int identify(const fs::path& path, FileIdentity& identity, bool& settled) override {
    // The tick is read first: a change after the lstat falls in it or later.
    timespec tick{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &tick);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return ENOENT;
    identity = {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino),
                static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
                nanoseconds(status.st_ctim)};
    settled = identity.changedNs < nanoseconds(tick) && keepsChangeTimesOn(status.st_dev, path);
    return 0;
  }
  int mapForReading(const fs::path& path, std::unique_ptr<FileMapping>& mapping) override {
    const FileDescriptor descriptor(
        retried([&] { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }));
    if (!descriptor.isOpen()) return errno;
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return ENOENT;
    const auto length = static_cast<std::uint64_t>(status.st_size);
    const auto size = static_cast<std::size_t>(length);
    if (size != length) return EFBIG;  // more than a 32-bit system maps
    void* start = nullptr;  // a file of no bytes maps nothing
    if (size > 0) {
      start = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor.get(), 0);
      if (start == MAP_FAILED) return errno;
    }
    // The mapping outlives the descriptor.
    mapping = std::make_unique<MappedFile>(static_cast<char*>(start), size);
    return 0;
  }

 private:
  // The entries of `directory` that the records of `records` (as getdents64
  // gives them) name, "." and ".." left out.
  void addEntries(const fs::path& directory, std::span<const char> records,
                  std::vector<DirectoryEntry>& entries) {
    for (std::size_t at = 0; at < records.size();) {
      dirent64 entry;
      std::memcpy(&entry, records.data() + at, offsetof(dirent64, d_name));
      const std::string name(records.data() + at + offsetof(dirent64, d_name));
      at += entry.d_reclen;
      if (name == "." || name == "..") continue;
      // A file system that does not give the type in the directory.
      const EntryType type =
          entry.d_type == DT_UNKNOWN ? typeOf(directory / name) : typeOfDirent(entry.d_type);
      entries.push_back({name, type});
    }
  }

  // keepsChangeTimes of the file system of `device`, asked of it once a
  // run: a device number stands for one mounted file system, and the files
  // of a database mostly share one.
  bool keepsChangeTimesOn(dev_t device, const fs::path& path) {
    for (const auto& [known, keeps] : fileSystemsAsked_)
      if (known == device) return keeps;
    const bool keeps = keepsChangeTimes(path);
    fileSystemsAsked_.emplace_back(device, keeps);
    return keeps;
  }

  std::vector<std::pair<dev_t, bool>> fileSystemsAsked_;
};

}  // namespace

int FileSystem::identify(const fs::path&, FileIdentity&, bool&) { return ENOTSUP; }

namespace {

// The mapping of the default: a copy of the file's bytes.
class CopiedFile : public FileMapping {
 public:
  explicit CopiedFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string_view bytes() const override { return bytes_; }
  void releaseBefore(std::uint64_t /*offset*/) override {}

 private:
  std::string bytes_;
};

}  // namespace

int FileSystem::mapForReading(const fs::path& path, std::unique_ptr<FileMapping>& mapping) {
  std::unique_ptr<OpenFile> file;
  if (const int error = open(path, Access::ReadOnly, Creation::OpenExisting, file)) return error;
  std::uint64_t length = 0;
  if (const int error = file->size(length)) return error;
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t got = 0;
    if (const int error = file->readAt(done, std::span<char>(bytes).subspan(done), got))
      return error;
    if (got == 0) break;  // the file ended sooner
    done += got;
  }
  bytes.resize(done);
  mapping = std::make_unique<CopiedFile>(std::move(bytes));
  return file->close();
}

FileSystem& posixFileSystem() {
  static PosixFileSystem system;
  return system;
}

}  // namespace kartei
