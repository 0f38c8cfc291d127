// The file system under the disk layer: every call of the disk layer that
// reaches the operating system (its files, and the processes that the
// names of temporary files tell) goes through one FileSystem, which the
// owner of a Disk hands it. The programs use the system's own
// (posixFileSystem); tests and fuzz targets use one in memory
// (tests/platform/files/support/memory_file_system.h) or one that fails
// and crashes as planned (tests/platform/files/support/file_faults.h).
//
// Every call answers 0 or the errno value of its failure, as the system's
// calls do; the disk layer turns that into the failure that names the file.
// No call follows a symbolic link in the last component of a path but
// ownershipOf, which is asked about directories.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ground/file_owners.h"
#include "platform/ground/write_all.h"

namespace kartei {

// What a name of a directory is, as lstat or the directory itself tells it.
enum class EntryType { Missing, Regular, Directory, Link, Other };

struct DirectoryEntry {
  std::string name;  // the file name alone
  EntryType type;
};

enum class Access { ReadWrite, ReadOnly, WriteOnly };
enum class Creation {
  OpenExisting,  // ENOENT when the file is not there
  Create,        // created empty when missing
  CreateNew,     // EEXIST when the name is taken
  // As CreateNew, for a file made for other programs (an export, a PDF):
  // only its owner may write it, whatever the umask allows others (0644
  // less the umask). The other creations leave that to the umask alone: a
  // group that shares a directory of its own writes its files with 007.
  CreateNewOwnerWrites,
};

// True when the creation refuses a name that is taken (EEXIST).
constexpr bool createsOnlyNew(Creation creation) {
  return creation == Creation::CreateNew || creation == Creation::CreateNewOwnerWrites;
}

// Which file a name stands for and the state of its bytes, as the kernel
// keeps them: every change of the bytes, the length, the owner or the
// rights moves the change time, which no call can set.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // the time of the last change of the bytes
  std::int64_t changedNs = 0;   // the change time
  bool operator==(const FileIdentity&) const = default;
};

// A file opened by FileSystem::open, closed when it ends (or by close()).
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // Up to buffer.size() bytes at `offset`; `got` tells how many (0 at the end).
  virtual int readAt(std::uint64_t offset, std::span<char> buffer, std::size_t& got) = 0;
  // Writes at `offset`; `written` tells how many, perhaps fewer than all.
  virtual int writeAt(std::uint64_t offset, std::string_view bytes, std::size_t& written) = 0;
  virtual int size(std::uint64_t& length) = 0;
  // Makes the file exactly `length` bytes long, zeros where it grows.
  virtual int resize(std::uint64_t length) = 0;
  // Makes the contents durable (fdatasync).
  virtual int sync() = 0;
  // Closes now, so that an error of the close is seen.
  virtual int close() = 0;

  // An advisory lock of the whole file held by this opening, kept across
  // exec with it, that no other opening can take meanwhile: a shared one
  // when the file is open for reading only, an exclusive one otherwise.
  // EAGAIN when another opening holds a lock in the way.
  virtual int lock() = 0;
  // The process that holds a lock on this file; 0 when it cannot be told.
  virtual int lockHolder() = 0;
  // Who owns the file opened (fstat).
  virtual int ownership(Ownership& found) = 0;
  // True when `path` names this very file (and is no link).
  virtual bool isAt(const std::filesystem::path& path) = 0;
  // Lets this opening, its lock with it, live on in the program that exec
  // starts next; `handle` is how that program takes it over
  // (FileSystem::takeOver).
  virtual int handOn(int& handle) = 0;
};

// The bytes of a file mapped into memory for reading
// (FileSystem::mapForReading), as long as the file was then: readable until
// released or the object ends. Another program that cuts the file shorter
// meanwhile makes the bytes past its new end unreadable (the system stops
// the program at a read of them): a database's files are mapped under its
// lock, which keeps every run of the system from changing them.
class FileMapping {
 public:
  virtual ~FileMapping() = default;
  virtual std::string_view bytes() const = 0;
  // Lets go of the bytes before `offset`, which are not read again, so
  // that a pass over a large file keeps little of it in memory (a mapping
  // that is a copy keeps them).
  virtual void releaseBefore(std::uint64_t offset) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::filesystem::path& path, Access access, Creation creation,
                   std::unique_ptr<OpenFile>& file) = 0;
  // The opening that the program before handed on as `handle`; null when
  // there is none by that handle.
  virtual std::unique_ptr<OpenFile> takeOver(int handle) = 0;
  virtual EntryType typeOf(const std::filesystem::path& path) = 0;
  // Who owns the file or directory `path`, a link followed (stat): a drive
  // may be a link to its directory.
  virtual int ownershipOf(const std::filesystem::path& path, Ownership& found) = 0;
  // The names of `directory` (not "." and ".."), in no order.
  virtual int list(const std::filesystem::path& directory,
                   std::vector<DirectoryEntry>& entries) = 0;
  // Puts the file `from` in the place of `to` in one step.
  virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int unlink(const std::filesystem::path& path) = 0;
  // Makes the names of `directory` durable.
  virtual int syncDirectory(const std::filesystem::path& directory) = 0;

  // The number of the running process, which the names of its hidden
  // temporary files carry (getpid).
  virtual int processId() = 0;
  // True when no process `pid` runs any more (kill with no signal finds
  // none): the temporary files of its number are left over.
  virtual bool processIsGone(int pid) = 0;

  // The identity of the regular file `path` (no link followed), and
  // whether it is settled: the file system keeps its change times itself
  // (a local file system of Linux, not one that takes them from elsewhere)
  // and the change time lies before the clock's present tick, so that any
  // change from now on moves it. ENOTSUP for a file system that keeps no
  // such times (this default), ENOENT for no regular file.
  virtual int identify(const std::filesystem::path& path, FileIdentity& identity, bool& settled);

  // The bytes of the regular file `path` (no link followed) for reading,
  // into `mapping`. This default reads the whole file into memory through
  // open; the system's maps it (mmap), so that a pass over a large file
  // copies nothing and keeps only the part it reads in memory.
  virtual int mapForReading(const std::filesystem::path& path,
                            std::unique_ptr<FileMapping>& mapping);
};

// Writes all of `bytes` at `offset` of `file`, however many writes it takes
// (writeAll): 0, or the errno of the write that failed (EIO for one that
// took nothing).
inline int writeAllAt(OpenFile& file, std::uint64_t offset, std::string_view bytes) {
  return writeAll(bytes, [&](std::string_view rest, std::size_t& written) {
    return file.writeAt(offset + (bytes.size() - rest.size()), rest, written);
  });
}

// The operating system's file system (one for the whole program).
FileSystem& posixFileSystem();

}  // namespace kartei
