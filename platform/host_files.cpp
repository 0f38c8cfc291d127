/*
 * Reads a whole host file or standard input into memory, and writes a new file that replaces its
 * target in one rename. A replacement runs in the order construction, writes, commit(). The new
 * name exists from the first step, and the destructor removes it unless the rename has succeeded.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"
#include "platform/standard_streams.h"

namespace kartei {
namespace {

void writeAllTo(int fd, std::string_view bytes, std::string_view subject) {
  if (const int error = writeToDescriptor(fd, bytes)) failForErrno(error, subject);
}

Bytes readAllFrom(int fd, std::string_view subject) {
  Bytes contents;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal before the first byte arrived is no failure; the read is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failForErrno(errno, subject);
    if (got == 0) return contents;
    contents.append(buffer, static_cast<std::size_t>(got));
  }
}

void flushToDisk(int fd, std::string_view subject) {
  // EINVAL: a file system that cannot flush this file.
  if (::fsync(fd) != 0 && errno != EINVAL) failForErrno(errno, subject);
}

// A bare "out.txt" has an empty parent path, which commit() could not open as a directory.
std::filesystem::path directoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A hidden name beside the target, unique to this run.
std::filesystem::path newFilePath(const std::filesystem::path& target) {
  // Process 1234 writes "dir/out.txt" as "dir/.out.txt.new.1234"; the shared directory lets
  // rename() work without crossing file systems.
  std::string name = "." + target.filename().string() + ".new." + std::to_string(::getpid());
  return directoryOf(target) / name;
}

}  // namespace

Bytes readHostFile(const std::string& path) {
  if (path == kStandardStream) return readAllFrom(STDIN_FILENO, "standard input");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) failForErrno(errno, path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return readAllFrom(fd, path);
}

void writeStandardOutput(std::string_view bytes) {
  writeAllTo(STDOUT_FILENO, bytes, "standard output");
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

FileReplacement::FileReplacement(std::filesystem::path target, bool replaceExisting)
    : target_(std::move(target)), newPath_(newFilePath(target_)) {
  if (!replaceExisting && ::access(target_.c_str(), F_OK) == 0)
    failWithDetail(FailureKind::FileAlreadyExists, target_.string());
  // O_EXCL refuses a name that is already there, so the file written is one made here.
  fd_ = ::open(newPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) failForErrno(errno, newPath_.string());
}

FileReplacement::~FileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(newPath_.c_str());
}

void FileReplacement::write(std::string_view bytes) { writeAllTo(fd_, bytes, newPath_.string()); }

void FileReplacement::commit() {
  flushToDisk(fd_, newPath_.string());
  // fd_ becomes -1 before the result is looked at, so the destructor cannot close the same number
  // twice.
  if (::close(std::exchange(fd_, -1)) != 0) failForErrno(errno, newPath_.string());
  if (::rename(newPath_.c_str(), target_.c_str()) != 0) failForErrno(errno, target_.string());
  // Set before the directory is flushed: the new name is gone by now, and a later failure leaves
  // the new target in place.
  committed_ = true;
  const std::filesystem::path directory = directoryOf(target_);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) failForErrno(errno, directory.string());
  // The rename is an entry in the directory, so the directory needs its own flush to make it last.
  flushToDisk(fd, directory.string());
  ::close(fd);
}

}  // namespace kartei
