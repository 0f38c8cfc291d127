/*
 * Maps each kind of failure to its message and throws Failures built from it. The raising
 * functions differ only in their texts: fail and failWithDetail look the message up by kind, while
 * failWithMessage takes the caller's. The predicates look at the kind of a caught Failure alone,
 * never at its message or detail, so rewording a text cannot change what a trap covers.
 */
#include "platform/ground/failure.h"

namespace kartei {

// The views point at string literals, so they stay valid for the whole run.
std::string_view failureMessage(FailureKind kind) {
  switch (kind) {
    case FailureKind::Overflow:
      return "Overflow";
    case FailureKind::IllegalFunctionCall:
      return "Illegal function call";
    case FailureKind::OutOfStringSpace:
      return "Out of string space";
    case FailureKind::DeviceTimeout:
      return "Device Timeout";
    case FailureKind::DeviceFault:
      return "Device Fault";
    case FailureKind::OutOfPaper:
      return "Out of Paper";
    case FailureKind::FileNotFound:
      return "File not found";
    case FailureKind::InputPastEnd:
      return "Input past end";
    case FailureKind::BadRecordNumber:
      return "Bad record number";
    case FailureKind::BadFileName:
      return "Bad file name";
    case FailureKind::TooManyFiles:
      return "Too many files";
    case FailureKind::DiskFull:
      return "Disk full";
    case FailureKind::DiskWriteProtect:
      return "Disk Write Protect";
    case FailureKind::DiskNotReady:
      return "Disk not Ready";
    case FailureKind::DiskMediaError:
      return "Disk Media Error";
    case FailureKind::DeviceIOError:
      return "Device I/O Error";
    case FailureKind::Break:
      return "Break";
    case FailureKind::BadLayout:
      return "Bad layout file";
    case FailureKind::DatabaseInUse:
      return "Database in use";
    case FailureKind::DamagedDatabase:
      return "Damaged database";
    case FailureKind::FileAlreadyExists:
      return "File already exists";
    case FailureKind::FileTooLarge:
      return "File too large";
    case FailureKind::PermissionDenied:
      return "Permission Denied";
  }
  // Reached only by a value that is no enumerator, such as a cast integer. The switch has no
  // default, so the compiler can warn of a new kind without a case.
  return "Device I/O Error";
}

// The base class keeps the message for what(); of `where` only the line number is kept, not the
// file.
Failure::Failure(FailureKind kind, std::string message, std::source_location where,
                 std::string detail)
    : std::runtime_error(std::move(message)),
      kind_(kind),
      line_(where.line()),
      detail_(std::move(detail)) {}

// `where` must be passed on: its default was taken at the caller's line, and a fresh current()
// here would report this one.
void fail(FailureKind kind, std::source_location where) {
  throw Failure(kind, std::string(failureMessage(kind)), where);
}

void failWithDetail(FailureKind kind, std::string detail, std::source_location where) {
  throw Failure(kind, std::string(failureMessage(kind)), where, std::move(detail));
}

bool isMissingOrUnreadable(const Failure& failure) {
  switch (failure.kind()) {
    case FailureKind::FileNotFound:
    case FailureKind::InputPastEnd:
    case FailureKind::Overflow:
    case FailureKind::BadLayout:
      return true;
    // A new kind lands here and passes through those traps until it is listed above.
    default:
      return false;
  }
}

bool isNothingToList(const Failure& failure) {
  return failure.kind() == FailureKind::FileNotFound || failure.kind() == FailureKind::DiskNotReady;
}

void failWithMessage(FailureKind kind, std::string message, std::source_location where) {
  throw Failure(kind, std::move(message), where);
}

}  // namespace kartei
