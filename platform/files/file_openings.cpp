/*
 * Opens files for the disk layer and hands one back only after its owner has been judged, unless
 * this very opening created it. Both public openings turn an errno value into a raised failure
 * that names the subject, so their callers get a usable file or an exception. openForUpdate goes
 * through openOrCreate, which also reports whether the file is new, and falls back to reading only
 * when writing is refused.
 */
#include "platform/files/file_openings.h"

#include <cerrno>
#include <string>

#include "platform/ground/failure.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuseStrangersFile(std::string_view subject, const Ownership& file,
                                      const Ownership& directory, Where where) {
  failWithDetail(FailureKind::PermissionDenied,
                 std::string(subject) + " " + strangersFileText(file, directory), where);
}

// Raises "Permission Denied" naming the file when `file`, opened at `path`,
// is no file of ours.
void requireFileOfOurs(FileSystem& fileSystem, OpenFile& file, const fs::path& path,
                       std::string_view subject, Where where) {
  Ownership found;
  if (const int error = file.ownership(found)) failForErrno(error, subject, where);
  // Whoever owns the directory, a file of the running user's is ours.
  if (isRunningUsersFile(found)) return;
  // The directory's owner is looked up only for a file that is not the running user's. A bare name
  // such as "a.dat" has an empty parent path, which orCurrent turns into ".".
  const Ownership directory = ownershipOfPath(fileSystem, orCurrent(path.parent_path()), where);
  if (!isFileOfOurs(found, directory)) refuseStrangersFile(subject, found, directory, where);
}

// Opens `path` as openForUpdate does; `created` tells whether this opening
// made the file (exclusively, so that no other could have put it there).
int openOrCreate(FileSystem& fileSystem, const fs::path& path, Access access, Creation creation,
                 std::unique_ptr<OpenFile>& file, bool& created) {
  created = false;
  if (creation != Creation::Create) {
    const int error = fileSystem.open(path, access, creation, file);
    // Success proves the file new only where a taken name is refused; after OpenExisting it stays
    // false and the owner is checked.
    created = error == 0 && createsOnlyNew(creation);
    return error;
  }
  // Starts as EEXIST only to enter the loop. A round ends in EEXIST when the name was missing at
  // the first open but taken by the second; after three such rounds that error is returned.
  int error = EEXIST;
  for (int tries = 0; tries < 3 && error == EEXIST; ++tries) {
    error = fileSystem.open(path, access, Creation::OpenExisting, file);
    if (error != ENOENT) continue;
    error = fileSystem.open(path, access, Creation::CreateNew, file);
    created = error == 0;
  }
  return error;
}

}  // namespace

const fs::path& orCurrent(const fs::path& directory) {
  // Static, because a reference to it is returned. For a path that is not empty the result refers
  // to the argument, which must outlive its use.
  static const fs::path current = ".";
  return directory.empty() ? current : directory;
}

fs::path entryPath(const fs::path& directory, std::string_view name) {
  std::string path = directory.native();
  // "a" and "a/" both give "a/b" for the name "b". An empty directory gets no slash, since "/b"
  // would name the root.
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

Ownership ownershipOfPath(FileSystem& fileSystem, const fs::path& path, Where where) {
  Ownership found;
  if (const int error = fileSystem.ownershipOf(path, found))
    failForErrno(error, path.string(), where);
  return found;
}

OpenedFile openForUpdate(FileSystem& fileSystem, const fs::path& path, Creation creation,
                         std::string_view subject, Where where) {
  OpenedFile opened;
  bool created = false;
  const int error =
      openOrCreate(fileSystem, path, Access::ReadWrite, creation, opened.file, created);
  if (error != 0) {
    if (!refusesWriting(error)) failForErrno(error, subject, where);
    // Kept for the caller, who receives a file open for reading only.
    opened.writeError = error;
    if (fileSystem.open(path, Access::ReadOnly, Creation::OpenExisting, opened.file) != 0)
      failForErrno(error, subject, where);
  }
  // A file this opening created is the running user's.
  if (!created) requireFileOfOurs(fileSystem, *opened.file, path, subject, where);
  return opened;
}

std::unique_ptr<OpenFile> openForReading(FileSystem& fileSystem, const fs::path& path,
                                         std::string_view subject, Where where) {
  std::unique_ptr<OpenFile> file;
  if (const int error = fileSystem.open(path, Access::ReadOnly, Creation::OpenExisting, file))
    failForErrno(error, subject, where);
  requireFileOfOurs(fileSystem, *file, path, subject, where);
  return file;
}

}  // namespace kartei
