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
#include "platform/ground/write_all.h"

namespace kartei {
namespace {

std::filesystem::path directoryOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

constexpr std::size_t kReadPieceBytes = 32 * 1024;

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
  const int error = writeAll(bytes, [](std::string_view rest, std::size_t& written) {
    // A reader that takes nothing holds the write up; a Break still ends it.
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    waitForever(output);
    return writeSomeTo(STDOUT_FILENO, rest, written);
  });
  if (error == EPIPE) throw StandardOutputGone{};
  if (error != 0) failForErrno(error, "standard output");
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

FileReplacement::FileReplacement(std::filesystem::path target, bool replaceExisting)
    : target_(std::move(target)) {
  if (!replaceExisting && ::access(target_.c_str(), F_OK) == 0)
    failWithDetail(FailureKind::FileAlreadyExists,
                   target_.string() + " is there already (--force replaces it)");
  // Failures name the file asked for: the hidden new one is ours.
  if (const int error = TemporaryFile::create(posixFileSystem(), target_,
                                              Creation::CreateNewOwnerWrites, file_))
    failForErrno(error, target_.string());
}

void FileReplacement::write(std::string_view bytes) {
  if (const int error = file_->write(bytes)) failForErrno(error, target_.string());
}

void FileReplacement::commit() {
  if (const int error = file_->renameOverTarget(Durability::Durable))
    failForErrno(error, target_.string());
  const std::filesystem::path directory = directoryOf(target_);
  if (const int error = posixFileSystem().syncDirectory(directory))
    failForErrno(error, directory.string());
}

}  // namespace kartei
