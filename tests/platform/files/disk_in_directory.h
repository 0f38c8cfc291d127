// A disk whose drives are all one directory, for the tests of what runs
// on a disk.
#pragma once

#include <filesystem>

#include "platform/files/disk.h"

namespace kartei::testing {

// A disk on `fileSystem` whose drives A to D and current directory are all
// `directory`.
inline Disk diskIn(FileSystem& fileSystem, const std::filesystem::path& directory) {
  return Disk(fileSystem, {directory, directory, directory, directory}, directory);
}

}  // namespace kartei::testing
