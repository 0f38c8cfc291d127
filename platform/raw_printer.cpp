// The raw printer targets: a file (or FIFO, or device node) and a command.
// Their descriptors are non-blocking, so that every wait on them is a poll
// that a time-out bounds and a Break ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/failure.h"
#include "platform/printer_targets.h"
#include "platform/signals.h"

namespace kartei {
namespace {

using Clock = std::chrono::steady_clock;

// How often the opening of a FIFO that nobody reads yet is tried again.
constexpr auto kOpenRetry = std::chrono::milliseconds(50);
// How long a command that was told to stop may take before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(1);
// How much of a command's error output is kept for the failure's detail.
constexpr std::size_t kErrorTailBytes = 2000;

void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// What a command writes on its standard error, read as it comes; the last
// kErrorTailBytes of it are kept.
class ErrorOutput {
 public:
  explicit ErrorOutput(int fd) : fd_(fd) { makeNonBlocking(fd); }
  ~ErrorOutput() { close(); }
  ErrorOutput(const ErrorOutput&) = delete;
  ErrorOutput& operator=(const ErrorOutput&) = delete;

  // The descriptor to poll, or -1 (which poll passes over) after its end.
  int fd() const { return fd_; }
  // Takes what is there to read now.
  void take() {
    std::array<char, 512> chunk;
    for (;;) {
      const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return;  // nothing more for now
      if (got == 0) return close();
      tail_.append(chunk.data(), static_cast<std::size_t>(got));
      if (tail_.size() > kErrorTailBytes) tail_.erase(0, tail_.size() - kErrorTailBytes);
    }
  }
  // The text without the line end it closes with.
  std::string text() const {
    const std::size_t end = tail_.find_last_not_of(" \n\r\t");
    return end == std::string::npos ? "" : tail_.substr(0, end + 1);
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  std::string tail_;
};

// Writes all of `bytes` to the non-blocking `fd`. A target that takes no
// byte for `timeout` fails with "Device Timeout". While it waits, the error
// output of a command is taken as it comes, so that the command is never
// held up writing it.
void writeAll(int fd, std::string_view bytes, std::chrono::milliseconds timeout,
              ErrorOutput* errors) {
  auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      deadline = Clock::now() + timeout;
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) failForWriteError(errno);
    std::array<pollfd, 2> waits{pollfd{fd, POLLOUT, 0},
                                pollfd{errors ? errors->fd() : -1, POLLIN, 0}};
    if (!waitUnlessBreak(waits, deadline)) fail(FailureKind::DeviceTimeout);
    if (errors && waits[1].revents != 0) errors->take();
  }
}

// A descriptor that becomes readable when `child` ends (its pidfd), or -1.
int openChildEnd(pid_t child) { return static_cast<int>(syscall(SYS_pidfd_open, child, 0)); }

// Waits until `until`; a Break meanwhile is raised.
void pauseUntil(Clock::time_point until) { waitUnlessBreak({}, until); }

class FileTarget : public PrinterTarget {
 public:
  FileTarget(const std::string& path, const PrinterSettings& settings)
      : timeout_(settings.timeout) {
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
      if (fd_ >= 0) return;
      // ENXIO: a FIFO that nobody reads yet.
      if (errno != ENXIO) fail(FailureKind::DeviceFault);
      if (Clock::now() >= deadline) fail(FailureKind::DeviceTimeout);
      pauseUntil(std::min(deadline, Clock::now() + kOpenRetry));
    }
  }
  ~FileTarget() override { abandon(); }

  void write(std::string_view bytes) override { writeAll(fd_, bytes, timeout_, nullptr); }

  void finish(const std::string&) override {
    const int result = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    // A file whose last bytes could not be stored says so here.
    if (result != 0 && error != EINTR) failForWriteError(error);
  }

  void abandon() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

// The child side of a command target: the pipe becomes standard input, the
// command's own output goes nowhere (it would write over the screen) and
// its error output to the port. It has a process group of its own, so that
// stopping it stops what it started. Only async-signal-safe calls here.
[[noreturn]] void runCommand(int input, int errors, const char* command) {
  setpgid(0, 0);
  restoreBrokenPipesForChild();
  dup2(input, STDIN_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  if (nowhere >= 0) dup2(nowhere, STDOUT_FILENO);
  dup2(errors, STDERR_FILENO);
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

// A pipe whose ends are closed with it unless they are taken.
class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_.data(), O_CLOEXEC) != 0) fail(FailureKind::DeviceFault);
  }
  ~Pipe() {
    for (const int end : ends_)
      if (end >= 0) ::close(end);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return ends_[0]; }
  int writeEnd() const { return ends_[1]; }
  int takeWriteEnd() { return std::exchange(ends_[1], -1); }
  int takeReadEnd() { return std::exchange(ends_[0], -1); }

 private:
  std::array<int, 2> ends_{-1, -1};
};

class CommandTarget : public PrinterTarget {
 public:
  CommandTarget(const std::string& command, const PrinterSettings& settings)
      : command_(command), timeout_(settings.timeout) {
    ignoreBrokenPipes();
    Pipe input;
    Pipe errors;
    child_ = fork();
    if (child_ == 0) runCommand(input.readEnd(), errors.writeEnd(), command.c_str());
    if (child_ < 0) fail(FailureKind::DeviceFault);
    setpgid(child_, child_);  // as the child does, whichever comes first
    input_ = input.takeWriteEnd();
    errors_.emplace(errors.takeReadEnd());
    makeNonBlocking(input_);
    childEnd_ = openChildEnd(child_);
    if (childEnd_ < 0) {
      stop();
      fail(FailureKind::DeviceFault);
    }
  }
  ~CommandTarget() override { abandon(); }

  void write(std::string_view bytes) override { writeAll(input_, bytes, timeout_, &*errors_); }

  void finish(const std::string&) override {
    closeInput();
    try {
      if (!awaitEnd(Clock::now() + timeout_)) fail(FailureKind::DeviceTimeout);
    } catch (const Failure&) {
      stop();
      throw;
    }
    const int status = reap();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    failWithDetail(FailureKind::DeviceFault, failureDetail(status));
  }

  void abandon() noexcept override {
    if (child_ <= 0) return;
    closeInput();
    try {
      if (awaitEnd(Clock::now() + timeout_)) {
        reap();
        return;
      }
    } catch (const Failure&) {
      // A Break: the command is stopped at once.
    }
    stop();
  }

 private:
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Waits for the command to end, taking its error output meanwhile: false
  // when the deadline passes first.
  bool awaitEnd(Clock::time_point deadline) {
    std::array<pollfd, 2> waits{pollfd{childEnd_, POLLIN, 0}, pollfd{errors_->fd(), POLLIN, 0}};
    for (;;) {
      waits[1].fd = errors_->fd();
      if (!waitUnlessBreak(waits, deadline)) return false;
      if (waits[1].revents != 0) errors_->take();
      if (waits[0].revents != 0) return true;
    }
  }

  // Asks the command and all it started to stop, and kills them when they
  // do not within kStopGrace.
  void stop() noexcept {
    if (child_ <= 0) return;
    kill(-child_, SIGTERM);
    pollfd end{childEnd_, POLLIN, 0};
    if (childEnd_ < 0 ||
        poll(&end, 1, static_cast<int>(std::chrono::milliseconds(kStopGrace).count())) <= 0)
      kill(-child_, SIGKILL);
    reap();
  }

  // Collects the ended command's status.
  int reap() noexcept {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (childEnd_ >= 0) ::close(childEnd_);
    childEnd_ = -1;
    errors_->take();
    return status;
  }

  std::string failureDetail(int status) const {
    std::string detail = "printer command \"" + command_ + "\" ";
    detail += WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                                : "was ended by signal " + std::to_string(WTERMSIG(status));
    const std::string errorText = errors_->text();
    return errorText.empty() ? detail : detail + ": " + errorText;
  }

  std::string command_;
  std::chrono::milliseconds timeout_;
  pid_t child_ = -1;
  int input_ = -1;
  int childEnd_ = -1;
  std::optional<ErrorOutput> errors_;
};

}  // namespace

void failForWriteError(int error) {
  if (error == ENOSPC || error == EDQUOT) fail(FailureKind::OutOfPaper);
  fail(FailureKind::DeviceIOError);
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
