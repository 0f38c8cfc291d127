/*
 * Starts a printer program with pipes on its standard streams, feeds it and sees that it ends. The
 * constructor forks and keeps the parent's pipe ends; write and awaitAnswer talk to the program,
 * and finish or abandon closes its input and waits. These waits also drain the error output, so
 * that a program with much to say does not block on a full pipe and leave both sides waiting.
 * Whichever way the program ends, reap collects it and sets child_ to -1, which makes a later
 * abandon or stop do nothing.
 */
#include "platform/printing/printer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "platform/ground/failure.h"
#include "platform/ground/signals.h"
#include "platform/ground/standard_streams.h"
#include "platform/ground/write_all.h"
#include "platform/printing/printer_targets.h"

namespace kartei {
namespace {

using Clock = WaitClock;  // which stands still while the program is stopped

// How long a program that was told to stop may take before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(1);
constexpr std::size_t kErrorTailBytes = 2000;

// A pipe whose ends are owned until they are taken.
struct Pipe {
  explicit Pipe(std::string_view target) {
    std::array<int, 2> ends{-1, -1};
    // Close-on-exec keeps the program from holding the write end of its own input, which would
    // keep it from ever seeing the end of that input.
    if (pipe2(ends.data(), O_CLOEXEC) != 0) failAtPrinter(FailureKind::DeviceFault, target, errno);
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
  }
  FileDescriptor readEnd;
  FileDescriptor writeEnd;
};

// The child side: the pipe becomes standard input, the output goes to
// `answers` or nowhere and the error output to the port. Only
// async-signal-safe calls here.
[[noreturn]] void runProgram(int input, int answers, int errors, const char* program,
                             char* const* argv) {
  setpgid(0, 0);
  // Ignored signals stay ignored across exec, so this has to come before execv.
  restoreSignalsForChild();
  // Closed at exec: only its copy as standard output goes on.
  const int output = answers >= 0 ? answers : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (dup2(input, STDIN_FILENO) < 0 || output < 0 || dup2(output, STDOUT_FILENO) < 0 ||
      dup2(errors, STDERR_FILENO) < 0)
    _exit(127);
  execv(program, argv);
  // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied from
  // the parent.
  _exit(127);
}

// A descriptor that becomes readable when `child` ends.
FileDescriptor openChildEnd(pid_t child) {
  // Unlike waitpid, this can be polled with a deadline and together with the error pipe.
  return FileDescriptor(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
}

// Waits until `fd` has room for a byte, taking the program's error output
// meanwhile; "Device Timeout" when `deadline` passes first.
void awaitRoom(int fd, std::string_view target, std::chrono::milliseconds timeout,
               Clock::time_point deadline, ErrorOutput* errors) {
  std::array<pollfd, 2> waits{pollfd{fd, POLLOUT, 0},
                              pollfd{errors ? errors->fd() : -1, POLLIN, 0}};
  if (!waitUnlessBreak(waits, deadline))
    failWithDetail(FailureKind::DeviceTimeout, "printer: " + std::string(target) +
                                                   ": took no byte for " +
                                                   std::to_string(timeout.count()) + " ms");
  // A wake for error output alone also returns; the write is then tried again and waits on under
  // the same deadline.
  if (errors && waits[1].revents != 0) errors->take();
}

}  // namespace

void makeNonBlocking(int fd, std::string_view target) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
    failAtPrinter(FailureKind::DeviceFault, target, errno);
}

void writeToPrinter(int fd, std::string_view bytes, std::string_view target,
                    std::chrono::milliseconds timeout, ErrorOutput* errors) {
  auto deadline = Clock::now() + timeout;
  const int error = writeAll(bytes, [&](std::string_view rest, std::size_t& written) {
    const int failed = writeSomeTo(fd, rest, written);
    // Only progress moves the deadline, so a slow target may take longer than the time-out in all:
    // with 30 s, one that takes some bytes every 20 s goes on.
    if (failed == 0) deadline = Clock::now() + timeout;
    if (failed != EAGAIN && failed != EINTR) return failed;
    awaitRoom(fd, target, timeout, deadline, errors);
    return EINTR;  // asked again, now that there is room
  });
  if (error != 0) failForWriteError(error, target);
}

ErrorOutput::ErrorOutput(FileDescriptor fd, std::string_view target) : fd_(std::move(fd)) {
  if (fd_.isOpen()) makeNonBlocking(fd_.get(), target);
}

void ErrorOutput::take() {
  std::array<char, 512> chunk;
  while (fd_.isOpen()) {
    const ssize_t got = ::read(fd_.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return;  // nothing more for now
    // At the end of the output the descriptor is closed, so fd() gives -1 and the polls pass over
    // it instead of waking for the hang-up over and over.
    if (got == 0) return fd_.reset();
    tail_.append(chunk.data(), static_cast<std::size_t>(got));
    // With 2000 bytes kept and 512 new ones, the oldest 512 go.
    if (tail_.size() > kErrorTailBytes) tail_.erase(0, tail_.size() - kErrorTailBytes);
  }
}

std::string ErrorOutput::text() const {
  const std::size_t end = tail_.find_last_not_of(" \n\r\t");
  return end == std::string::npos ? "" : tail_.substr(0, end + 1);
}

std::string ErrorOutput::lastLine() const {
  const std::string all = text();
  // Without a line end, find_last_of gives npos, and npos + 1 is 0, so the whole text is the line.
  // "a\nb\n" gives "b".
  return all.substr(all.find_last_of('\n') + 1);
}

PrinterProcess::PrinterProcess(const std::string& program,
                               const std::vector<std::string>& arguments, std::string target,
                               std::chrono::milliseconds timeout, bool answers)
    : target_(std::move(target)), timeout_(timeout) {
  ignoreBrokenPipes();
  Pipe input(target_);
  Pipe errors(target_);
  std::optional<Pipe> output;
  if (answers) output.emplace(target_);
  // Everything that may fail is done before the fork, and the child
  // allocates nothing.
  makeNonBlocking(input.writeEnd.get(), target_);
  errors_ = ErrorOutput(std::move(errors.readEnd), target_);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  child_ = fork();
  if (child_ == 0)
    runProgram(input.readEnd.get(), output ? output->writeEnd.get() : -1, errors.writeEnd.get(),
               program.c_str(), argv.data());
  if (child_ < 0) failAtPrinter(FailureKind::DeviceFault, target_, errno);
  setpgid(child_, child_);  // as the child does, whichever comes first
  // The ends not taken close when the constructor is left; were errors.writeEnd kept open here,
  // the read end would not see the end of the output.
  input_ = std::move(input.writeEnd);
  if (output) answers_ = std::move(output->readEnd);
  childEnd_ = openChildEnd(child_);
  if (!childEnd_.isOpen()) {
    const int error = errno;
    // The destructor does not run when the constructor throws, so the child is ended here. errno
    // is saved first because stop makes system calls.
    stop();
    failAtPrinter(FailureKind::DeviceFault, target_, error);
  }
}

bool PrinterProcess::awaitAnswer(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  std::array<pollfd, 2> waits{pollfd{answers_.get(), POLLIN, 0}, pollfd{-1, POLLIN, 0}};
  try {
    for (;;) {
      // Read anew each round, since take may have closed it.
      waits[1].fd = errors_.fd();
      if (!waitUnlessBreak(waits, deadline))
        failWithDetail(FailureKind::DeviceTimeout, "printer: " + target_ +
                                                       ": did not answer within " +
                                                       std::to_string(wait.count()) + " ms");
      if (waits[1].revents != 0) errors_.take();
      if (waits[0].revents == 0) continue;
      char answer = 0;
      const ssize_t got = ::read(answers_.get(), &answer, 1);
      if (got < 0 && errno == EINTR) continue;
      // False means that the program closed its output without an answer; the value of the byte is
      // not looked at.
      return got > 0;
    }
  } catch (const Failure&) {
    stop();
    throw;
  }
}

void PrinterProcess::write(std::string_view bytes) {
  writeToPrinter(input_.get(), bytes, target_, timeout_, &errors_);
}

int PrinterProcess::finish(std::chrono::milliseconds wait) {
  // A program that reads to the end of its input cannot end while this is open.
  input_.reset();
  try {
    if (!awaitEnd(Clock::now() + wait))
      failWithDetail(FailureKind::DeviceTimeout, "printer: " + target_ + ": did not end within " +
                                                     std::to_string(wait.count()) + " ms");
  } catch (const Failure&) {
    stop();
    throw;
  }
  return reap();
}

void PrinterProcess::abandon() noexcept {
  if (child_ <= 0) return;
  input_.reset();
  try {
    if (awaitEnd(Clock::now() + timeout_)) {
      reap();
      return;
    }
  } catch (const Failure&) {
    // A Break: the program is stopped at once.
  }
  stop();
}

std::string PrinterProcess::endOf(int status) {
  // waitpid is called without WUNTRACED and so reports only ends: what is not an exit is a signal.
  return WIFEXITED(status) ? "ended with status " + std::to_string(WEXITSTATUS(status))
                           : "was ended by signal " + std::to_string(WTERMSIG(status));
}

bool PrinterProcess::awaitEnd(Clock::time_point deadline) {
  std::array<pollfd, 2> waits{pollfd{childEnd_.get(), POLLIN, 0}, pollfd{-1, POLLIN, 0}};
  for (;;) {
    waits[1].fd = errors_.fd();
    if (!waitUnlessBreak(waits, deadline)) return false;
    if (waits[1].revents != 0) errors_.take();
    if (waits[0].revents != 0) return true;
  }
}

void PrinterProcess::stop() noexcept {
  if (child_ <= 0) return;
  // The negative number addresses the whole group. The check above matters: with child_ at -1 this
  // would signal process 1.
  kill(-child_, SIGTERM);
  pollfd end{childEnd_.get(), POLLIN, 0};
  if (!childEnd_.isOpen() ||
      poll(&end, 1, static_cast<int>(std::chrono::milliseconds(kStopGrace).count())) <= 0)
    kill(-child_, SIGKILL);
  reap();
}

int PrinterProcess::reap() noexcept {
  int status = 0;
  while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
  childEnd_.reset();
  // Picks up what was written just before the end. The pipe is non-blocking, so a process still
  // holding its other end does not hold this up.
  errors_.take();
  return status;
}

}  // namespace kartei
