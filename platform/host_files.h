// Files that the user names on the command line of the tool modes (what an
// export writes, what an import reads): paths of the host system, not DOS
// names, relative to the current directory; "-" is standard output or
// standard input.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace kartei {

inline constexpr std::string_view kStandardStream = "-";

// The whole file, or all of standard input for "-"; "File not found" when
// there is no such file.
Bytes readHostFile(const std::string& path);

// Writes `bytes` to standard output.
void writeStandardOutput(std::string_view bytes);

// True when standard error is a terminal (a progress line is worth showing).
bool standardErrorIsTerminal();

// A new file that takes the place of `target` only when it is complete: it
// is written beside the target under a hidden name, and commit() flushes it
// to the disk and renames it over the target. Destroyed without commit() (a
// failure on the way), it is removed and the target is left as it was.
class FileReplacement {
 public:
  // "File already exists" (its detail the target's path) when `target`
  // exists and `replaceExisting` is false.
  FileReplacement(std::filesystem::path target, bool replaceExisting);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Where the new file is written, for a writer that opens it itself; it
  // exists, empty, from the start.
  const std::filesystem::path& newPath() const { return newPath_; }
  // Appends `bytes` to the new file.
  void write(std::string_view bytes);
  void commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path newPath_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace kartei
