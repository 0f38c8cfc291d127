// Failures: every error the system can meet is a Failure carrying its kind,
// its message and the source line where it was raised. A trap is a `try`
// around exactly the steps it covers; whatever no trap catches reaches main,
// which hands it to reportFailure.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kartei {

enum class FailureKind {
  Overflow,
  IllegalFunctionCall,
  OutOfStringSpace,
  DeviceTimeout,
  DeviceFault,
  OutOfPaper,
  FileNotFound,
  InputPastEnd,
  BadRecordNumber,
  BadFileName,
  TooManyFiles,
  DiskFull,
  DiskWriteProtect,
  DiskNotReady,
  DiskMediaError,
  DeviceIOError,
  Break,              // Ctrl-C or a terminating signal
  BadLayout,          // a .HDR file the layout cannot hold; the message names the fault
  DatabaseInUse,      // another run holds the database's lock; the message names it
  DamagedDatabase,    // the index breaks what a sound database keeps; the message names the fault
  FileAlreadyExists,  // a file that is not to be replaced; the message names it
  FileTooLarge,       // a text file larger than any the system writes; the message names it
  PermissionDenied,  // a file that another user may have put in a name of ours; the detail names it
};

// The system's own message for a kind ("Overflow", "File not found", ...).
std::string_view failureMessage(FailureKind kind);

class Failure : public std::runtime_error {
 public:
  Failure(FailureKind kind, std::string message, std::source_location where,
          std::string detail = {});

  FailureKind kind() const { return kind_; }
  // The source line where the failure was raised: the number shown after " in line ".
  unsigned line() const { return line_; }
  // What happened in words a user can act on, for one line on standard
  // error once the terminal is restored ("C:STOCK.DTA (data/STOCK.DTA): No
  // space left on device"); empty when the message says it all.
  const std::string& detail() const { return detail_; }

 private:
  FailureKind kind_;
  unsigned line_;
  std::string detail_;
};

// Raises the failure of `kind` with its standard message.
[[noreturn]] void fail(FailureKind kind,
                       std::source_location where = std::source_location::current());

// Raises the failure of `kind` with its standard message and a detail line
// for standard error.
[[noreturn]] void failWithDetail(FailureKind kind, std::string detail,
                                 std::source_location where = std::source_location::current());

// True for the failures that say a file is missing or that its bytes cannot
// be read as what it should hold ("File not found", "Input past end",
// "Overflow", a bad layout): the traps around optional files and saved
// formats cover these and let every failure of the disk itself go on.
bool isMissingOrUnreadable(const Failure& failure);

// True for the failures of a listing that finds nothing to list: no file
// matches, or the drive is not ready.
bool isNothingToList(const Failure& failure);

// Raises the failure of `kind` with a message of its own (used where the
// standard message would not name the fault, as for a bad layout file).
[[noreturn]] void failWithMessage(FailureKind kind, std::string message,
                                  std::source_location where = std::source_location::current());

}  // namespace kartei
