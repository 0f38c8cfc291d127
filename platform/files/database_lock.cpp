// The lock of a database and the disk's ways of taking it.
#include "platform/files/database_lock.h"

#include <cerrno>
#include <optional>

#include "platform/files/database_files.h"
#include "platform/files/disk.h"
#include "platform/files/file_openings.h"
#include "platform/ground/failure.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

// Places the lock of the database on `file` (shared when it is open for
// reading only). False when another opening holds a lock in the way.
bool placeLock(OpenFile& file, std::string_view subject, Where where) {
  const int error = file.lock();
  if (error == EAGAIN) return false;
  if (error != 0) failForErrno(error, subject, where);
  return true;
}

[[noreturn]] void failDatabaseInUse(std::string_view baseName, OpenFile& file, Where where) {
  const int holder = file.lockHolder();
  std::string message = std::string(baseName) + " is open in another run";
  if (holder > 0) message += " (process " + std::to_string(holder) + ")";
  failWithMessage(FailureKind::DatabaseInUse, message, where);
}

}  // namespace

int DatabaseLock::handOn(Where where) {
  int handle = -1;
  if (const int error = file_->handOn(handle)) failForErrno(error, subject_, where);
  return handle;
}

std::optional<DatabaseLock> Disk::takeHandedLock(const fs::path& path, const std::string& subject,
                                                 Where where) {
  std::unique_ptr<OpenFile> file = std::move(handedLock_);
  // The lock of a database this run no longer opens is let go.
  if (!file || !file->isAt(path)) return std::nullopt;
  // The lock is this opening's already; placing it again only confirms
  // it. An opening that holds none is let go, and the file locked anew.
  if (!placeLock(*file, subject, where)) return std::nullopt;
  return DatabaseLock(std::move(file), subject, true, std::move(handedNote_));
}

std::optional<DatabaseLock> Disk::lockDataFile(std::string_view baseName, LockWay way,
                                               Where where) {
  const std::string dataName = databaseFileName(baseName, DatabaseFile::data);
  const bool create = way == LockWay::Create;
  const fs::path path = create ? pathForCreate(dataName, where) : existingPath(dataName, where);
  const std::string subject = fileSubject(dataName, path);
  if (std::optional<DatabaseLock> handed = takeHandedLock(path, subject, where)) return handed;
  std::unique_ptr<OpenFile> file =
      way == LockWay::Reading
          ? openForReading(fileSystem_, path, subject, where)
          : openForUpdate(fileSystem_, path, create ? Creation::Create : Creation::OpenExisting,
                          subject, where)
                .file;
  if (placeLock(*file, subject, where)) return DatabaseLock(std::move(file), subject, false);
  if (way != LockWay::Existing) failDatabaseInUse(baseName, *file, where);
  return std::nullopt;
}

DatabaseLock Disk::lockDatabase(std::string_view baseName, Where where) {
  return *lockDataFile(baseName, LockWay::Create, where);
}

std::optional<DatabaseLock> Disk::tryLockDatabase(std::string_view baseName, Where where) {
  return lockDataFile(baseName, LockWay::Existing, where);
}

DatabaseLock Disk::lockForReading(std::string_view baseName, Where where) {
  return *lockDataFile(baseName, LockWay::Reading, where);
}

}  // namespace kartei
