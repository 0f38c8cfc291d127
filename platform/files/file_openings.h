// How the disk layer opens the files of a data directory (for its own
// sources: the disk, the lock and the record file). Every opening refuses
// a file that another user may have put in its name, one that is no file
// of ours (platform/ground/file_owners.h), with "Permission Denied" naming
// the file and its owner; every failure names the file by `subject`.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/files/errno_failures.h"
#include "platform/files/file_system.h"
#include "platform/ground/file_owners.h"

namespace kartei {

// `directory`, or "." for the current directory (an empty path).
const std::filesystem::path& orCurrent(const std::filesystem::path& directory);

// `directory / name` for a `name` of no directories, put together as text:
// the general joining of paths is code of the C++ library that a command
// would otherwise map for this alone.
std::filesystem::path entryPath(const std::filesystem::path& directory, std::string_view name);

// Who owns `path` (a link followed); its failure names the path.
Ownership ownershipOfPath(FileSystem& fileSystem, const std::filesystem::path& path, Where where);

// A file of a data directory, and the error that refused writing when the
// file could be opened for reading only (0 otherwise).
struct OpenedFile {
  std::unique_ptr<OpenFile> file;
  int writeError = 0;
};

// Opens `path` for reading and writing, created as `creation` says (a
// missing file created exclusively for Creation::Create too, so that a
// file another run puts in its place meanwhile is judged as an existing
// one); for reading only when writing is refused. A failure is raised
// naming `subject` (that of writing when reading fails too).
OpenedFile openForUpdate(FileSystem& fileSystem, const std::filesystem::path& path,
                         Creation creation, std::string_view subject, Where where);

// Opens the existing `path` for reading only.
std::unique_ptr<OpenFile> openForReading(FileSystem& fileSystem, const std::filesystem::path& path,
                                         std::string_view subject, Where where);

}  // namespace kartei
