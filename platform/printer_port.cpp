#include "platform/printer_port.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/failure.h"

namespace kartei {
namespace {

constexpr char kCommandMark = '|';

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// instead of killing the program. It is set only around writes so that the
// commands started later do not inherit an ignored SIGPIPE.
class SigpipeIgnored {
 public:
  SigpipeIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};

[[noreturn]] void failForWriteError(int error) {
  if (error == ENOSPC || error == EDQUOT) fail(FailureKind::OutOfPaper);
  fail(FailureKind::DeviceIOError);
}

// The child side of a command target: the pipe becomes standard input and
// the command's own output goes nowhere, since it would write over the
// screen. Only async-signal-safe calls between fork and exec.
[[noreturn]] void runCommand(int readEnd, const char* command) {
  dup2(readEnd, STDIN_FILENO);
  const int nowhere = ::open("/dev/null", O_WRONLY);
  if (nowhere >= 0) {
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
  }
  execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
  _exit(127);
}

struct CommandPipe {
  int writeEnd;
  pid_t child;
};

// Starts `sh -c command` reading from a new pipe.
CommandPipe startCommand(const std::string& command) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail(FailureKind::DeviceFault);
  const pid_t child = fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    fail(FailureKind::DeviceFault);
  }
  if (child == 0) runCommand(ends[0], command.c_str());
  ::close(ends[0]);
  return CommandPipe{ends[1], child};
}

}  // namespace

PrinterPort::PrinterPort(std::string target) : target_(std::move(target)) {}

PrinterPort::~PrinterPort() {
  try {
    close();
  } catch (const Failure&) {
    // A port still open here is being dropped on the way out of a failure
    // that is already being reported.
  }
}

void PrinterPort::open() {
  close();
  if (!target_.empty() && target_.front() == kCommandMark) {
    const CommandPipe pipe = startCommand(target_.substr(1));
    fd_ = pipe.writeEnd;
    child_ = pipe.child;
  } else {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) fail(FailureKind::DeviceFault);
  }
}

void PrinterPort::send(std::string_view bytes) {
  if (fd_ < 0) fail(FailureKind::DeviceIOError);
  const SigpipeIgnored sigpipeIgnored;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      failForWriteError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PrinterPort::close() {
  if (fd_ < 0) return;
  const int closeResult = ::close(fd_);
  const int closeError = errno;
  fd_ = -1;
  if (child_ >= 0) {
    const pid_t child = child_;
    child_ = -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) fail(FailureKind::DeviceFault);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(FailureKind::DeviceFault);
  }
  // A file whose last bytes could not be stored reports it here.
  if (closeResult != 0 && closeError != EINTR) failForWriteError(closeError);
}

}  // namespace kartei
