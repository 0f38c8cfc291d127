#include "platform/files/host_files.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <span>
#include <utility>

#include "platform/ground/failure.h"
#include "platform/ground/signals.h"
#include "platform/ground/standard_streams.h"

namespace kartei {
namespace {

void writeAllTo(int fd, std::string_view bytes, std::string_view subject) {
  if (const int error = writeToDescriptor(fd, bytes)) failForErrno(error, subject);
}

void flushToDisk(int fd, std::string_view subject) {
  // EINVAL: a file system that cannot flush this file.
  if (::fsync(fd) != 0 && errno != EINVAL) failForErrno(errno, subject);
}

std::filesystem::path directoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A hidden name beside the target, unique to this run.
std::filesystem::path newFilePath(const std::filesystem::path& target) {
  std::string name = "." + target.filename().string() + ".new." + std::to_string(::getpid());
  return directoryOf(target) / name;
}

constexpr std::size_t kReadPieceBytes = 256 * 1024;

// Waits until `descriptor` is ready, or ends at once as "Break" for a Break
// that came before the wait or comes during it.
void waitForever(pollfd& descriptor) {
  waitUnlessBreak(std::span(&descriptor, 1), WaitClock::time_point::max());
}

}  // namespace

HostFileReader::HostFileReader(const std::string& path)
    : subject_("standard input"), piece_(new char[kReadPieceBytes]) {
  if (path == kStandardStream) return;
  // The opening of a named pipe waits for its writer, and a Break ends it.
  file_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file_.isOpen() && errno == EINTR && breakRequested()) fail(FailureKind::Break);
  if (!file_.isOpen()) failForErrno(errno, path);
  subject_ = path;
}

std::string_view HostFileReader::next() {
  for (;;) {
    pollfd input{fd(), POLLIN, 0};
    waitForever(input);
    const ssize_t got = ::read(fd(), piece_.get(), kReadPieceBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failForErrno(errno, subject_);
    return std::string_view(piece_.get(), static_cast<std::size_t>(got));
  }
}

void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    // A reader that takes nothing holds the write up; a Break still ends it.
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    waitForever(output);
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EPIPE) throw StandardOutputGone{};
    if (put < 0) failForErrno(errno, "standard output");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

FileReplacement::FileReplacement(std::filesystem::path target, bool replaceExisting)
    : target_(std::move(target)), newPath_(newFilePath(target_)) {
  if (!replaceExisting && ::access(target_.c_str(), F_OK) == 0)
    failWithDetail(FailureKind::FileAlreadyExists,
                   target_.string() + " is there already (--force replaces it)");
  file_.reset(::open(newPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  // Failures name the file asked for: the hidden new one is ours.
  if (!file_.isOpen()) failForErrno(errno, target_.string());
}

FileReplacement::~FileReplacement() {
  file_.reset();
  if (!committed_) ::unlink(newPath_.c_str());
}

void FileReplacement::write(std::string_view bytes) {
  writeAllTo(file_.get(), bytes, target_.string());
}

void FileReplacement::commit() {
  flushToDisk(file_.get(), target_.string());
  if (file_.close() != 0) failForErrno(errno, target_.string());
  if (::rename(newPath_.c_str(), target_.c_str()) != 0) failForErrno(errno, target_.string());
  committed_ = true;
  const std::filesystem::path directory = directoryOf(target_);
  const FileDescriptor directoryFile(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directoryFile.isOpen()) failForErrno(errno, directory.string());
  flushToDisk(directoryFile.get(), directory.string());
}

}  // namespace kartei
