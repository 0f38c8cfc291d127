// A program that a print job is handed to: a `|COMMAND` target's shell, or
// kartei-print for the targets printed as sheets (printing_protocol.h). It
// runs in a process group of its own, so that stopping it stops what it
// started; its standard input is a pipe from the port, its standard output
// goes nowhere (it would write over the screen) and its error output is
// kept for the failure's detail. Every wait on it is bounded and ends at a
// Break ("Break"), as every wait on the printer.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ground/descriptor.h"
#include "platform/ground/signals.h"

namespace kartei {

// What a program writes on its standard error, read as it comes; the last
// 2000 bytes of it are kept.
class ErrorOutput {
 public:
  ErrorOutput() = default;
  // Reads `fd`, made non-blocking ("Device Fault" naming `target` when it
  // cannot be).
  ErrorOutput(FileDescriptor fd, std::string_view target);
  // The descriptor to poll, or -1 (which poll passes over) after its end.
  int fd() const { return fd_.get(); }
  // Takes what is there to read now.
  void take();
  // All that is kept, without the line end it closes with.
  std::string text() const;
  // Its last line that is not empty: what kartei-print says of a failure
  // (the libraries it uses may have said more before it).
  std::string lastLine() const;

 private:
  FileDescriptor fd_;
  std::string tail_;
};

// Writes all of `bytes` to the non-blocking `fd` of the printer `target`.
// A target that takes no byte for `timeout` fails with "Device Timeout"; a
// write that fails as failForWriteError says. While it waits, the error
// output of a program (when `errors` is given) is taken as it comes, so that
// the program is never held up writing it.
void writeToPrinter(int fd, std::string_view bytes, std::string_view target,
                    std::chrono::milliseconds timeout, ErrorOutput* errors);

// Makes `fd` non-blocking; "Device Fault" naming `target` when it cannot.
void makeNonBlocking(int fd, std::string_view target);

class PrinterProcess {
 public:
  // Starts `program` (a path) with `arguments` (the first one its name) for
  // the printer `target`, which the failures' details name; "Device Fault"
  // when it cannot be started.
  PrinterProcess(const std::string& program, const std::vector<std::string>& arguments,
                 std::string target, std::chrono::milliseconds timeout);
  ~PrinterProcess() { abandon(); }
  PrinterProcess(const PrinterProcess&) = delete;
  PrinterProcess& operator=(const PrinterProcess&) = delete;

  // Writes to its standard input, as writeToPrinter does.
  void write(std::string_view bytes);
  // Ends its input and waits for it to end, at most `wait`: its status as
  // waitpid gives it. When it does not end in time it is stopped and the
  // wait fails with "Device Timeout"; a Break stops it too.
  int finish(std::chrono::milliseconds wait);
  // Ends its input and gives it the time-out to end by itself; stops it
  // otherwise, or at once at a Break. Raises nothing.
  void abandon() noexcept;

  const ErrorOutput& errors() const { return errors_; }

  // "ended with status 2", "was ended by signal 9".
  static std::string endOf(int status);

 private:
  // Waits for the end, taking the error output meanwhile: false when the
  // deadline passes first.
  bool awaitEnd(WaitClock::time_point deadline);
  // Asks it and all it started to stop, and kills them when they do not.
  void stop() noexcept;
  // Collects the ended program's status.
  int reap() noexcept;

  std::string target_;
  std::chrono::milliseconds timeout_;
  pid_t child_ = -1;
  FileDescriptor input_;
  FileDescriptor childEnd_;  // readable when the child has ended (its pidfd)
  ErrorOutput errors_;
};

}  // namespace kartei
