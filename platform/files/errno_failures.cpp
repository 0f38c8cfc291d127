#include "platform/files/errno_failures.h"

#include <cerrno>
#include <cstring>

#include "platform/ground/failure.h"

namespace kartei {

namespace {

FailureKind failureOfErrno(int error) {
  if (refusesWriting(error)) return FailureKind::DiskWriteProtect;
  switch (error) {
    case ENOENT:
      return FailureKind::FileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the file size limit (ulimit -f), or what the file system holds
      return FailureKind::DiskFull;
    case EIO:
      return FailureKind::DiskMediaError;
    case EMFILE:
    case ENFILE:
      return FailureKind::TooManyFiles;
    case ENOTDIR:
    case ENAMETOOLONG:
      return FailureKind::BadFileName;
    case EEXIST:
      return FailureKind::FileAlreadyExists;
    default:
      return FailureKind::DeviceIOError;
  }
}

}  // namespace

bool refusesWriting(int error) { return error == EROFS || error == EACCES || error == EPERM; }

std::string fileSubject(std::string_view dosName, const std::filesystem::path& path) {
  return std::string(dosName) + " (" + path.string() + ")";
}

void failForErrno(int error, std::string_view subject, Where where) {
  // Every file of a data directory is opened with O_NOFOLLOW: ELOOP is a link.
  if (error == ELOOP)
    failWithDetail(FailureKind::BadFileName,
                   std::string(subject) + ": a symbolic link, not followed in a data directory",
                   where);
  failWithDetail(failureOfErrno(error), std::string(subject) + ": " + std::strerror(error), where);
}

}  // namespace kartei
