// The raw printer targets: a file (or FIFO, or device node; never a symbolic
// link) and a command.
// Their descriptors are non-blocking, so that every wait on them is a poll
// that a time-out bounds and a Break ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ground/descriptor.h"
#include "platform/ground/failure.h"
#include "platform/ground/file_owners.h"
#include "platform/ground/signals.h"
#include "platform/printing/printer_process.h"
#include "platform/printing/printer_targets.h"

namespace kartei {
namespace {

using Clock = WaitClock;  // which stands still while the program is stopped

bool isLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A file that another user may have put in the printer file's name would
// take the report in: it is refused as every file of a drive is.
void refuseStrangersFile(int fd, const std::string& path) {
  struct stat file {};
  struct stat directory {};
  const std::string parent = std::filesystem::path(path).parent_path().string();
  if (::fstat(fd, &file) != 0 || ::stat(parent.empty() ? "." : parent.c_str(), &directory) != 0)
    failAtPrinter(FailureKind::DeviceFault, path, errno);
  const Ownership owned = ownershipOfStatus(file);
  if (!isFileOfOurs(owned, ownershipOfStatus(directory)))
    failWithDetail(
        FailureKind::PermissionDenied,
        "printer: " + path + " " + strangersFileText(owned, ownershipOfStatus(directory)));
}

// How often the opening of a FIFO that nobody reads yet is tried again.
constexpr auto kOpenRetry = std::chrono::milliseconds(50);

class FileTarget : public PrinterTarget {
 public:
  FileTarget(const std::string& path, const PrinterSettings& settings)
      : path_(path), timeout_(settings.timeout) {
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
      // A link is never followed: in a directory that others may write, a
      // link of theirs would send the report into a file of the user's.
      fd_.reset(::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666));
      if (fd_.isOpen()) {
        refuseStrangersFile(fd_.get(), path_);
        return;
      }
      const int error = errno;
      // A link is refused with ELOOP, or with EACCES in a directory with
      // the sticky bit: the name itself tells.
      if (isLink(path))
        failWithDetail(FailureKind::DeviceFault,
                       "printer: " + path_ + ": a symbolic link, not followed (name the file " +
                           "it points to)");
      // ENXIO: a FIFO that nobody reads yet.
      if (error != ENXIO) failAtPrinter(FailureKind::DeviceFault, path_, error);
      if (Clock::now() >= deadline)
        failWithDetail(FailureKind::DeviceTimeout, "printer: " + path_ +
                                                       ": nobody read it within " +
                                                       std::to_string(timeout_.count()) + " ms");
      waitUnlessBreak({}, std::min(deadline, Clock::now() + kOpenRetry));
    }
  }

  void write(std::string_view bytes) override {
    writeToPrinter(fd_.get(), bytes, path_, timeout_, nullptr);
  }

  void finish(const std::string&) override {
    // A file whose last bytes could not be stored says so here.
    if (fd_.close() != 0 && errno != EINTR) failForWriteError(errno, path_);
  }

  void abandon() noexcept override { fd_.reset(); }

 private:
  std::string path_;
  std::chrono::milliseconds timeout_;
  FileDescriptor fd_;
};

class CommandTarget : public PrinterTarget {
 public:
  CommandTarget(const std::string& command, const PrinterSettings& settings)
      : command_(command),
        timeout_(settings.timeout),
        process_("/bin/sh", {"sh", "-c", command}, "|" + command, settings.timeout) {}

  void write(std::string_view bytes) override { process_.write(bytes); }

  void finish(const std::string&) override {
    const int status = process_.finish(timeout_);
    if (status == 0) return;
    std::string detail = "printer command \"" + command_ + "\" " + PrinterProcess::endOf(status);
    const std::string said = process_.errors().text();
    failWithDetail(FailureKind::DeviceFault, said.empty() ? detail : detail + ": " + said);
  }

  void abandon() noexcept override { process_.abandon(); }

 private:
  std::string command_;
  std::chrono::milliseconds timeout_;
  PrinterProcess process_;
};

}  // namespace

void failAtPrinter(FailureKind kind, std::string_view target, int error) {
  failWithDetail(kind, "printer: " + std::string(target) + ": " + std::strerror(error));
}

void failForWriteError(int error, std::string_view target) {
  // No room for the bytes: a full disk, a quota, the file size limit.
  const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  failAtPrinter(full ? FailureKind::OutOfPaper : FailureKind::DeviceIOError, target, error);
}

std::unique_ptr<PrinterTarget> openFileTarget(const std::string& path,
                                              const PrinterSettings& settings) {
  return std::make_unique<FileTarget>(path, settings);
}

std::unique_ptr<PrinterTarget> openCommandTarget(const std::string& command,
                                                 const PrinterSettings& settings) {
  return std::make_unique<CommandTarget>(command, settings);
}

}  // namespace kartei
