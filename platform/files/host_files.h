// Files that the user names on the command line of the tool modes (what an
// export writes, what an import reads): paths of the host system, not DOS
// names, relative to the current directory; "-" is standard output or
// standard input.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/disk.h"
#include "platform/ground/descriptor.h"

namespace kartei {

inline constexpr std::string_view kStandardStream = "-";

// A file, or standard input for "-", read from the start in pieces of
// 32 KB.
class HostFileReader {
 public:
  // "File not found" when there is no such file.
  explicit HostFileReader(const std::string& path);

  // The next bytes (valid until the next call), none at the end. A Break (a
  // signal) that comes before or while it waits for them ends it as the
  // failure "Break".
  std::string_view next();

 private:
  // The descriptor read: the file's, or standard input's.
  int fd() const { return file_.isOpen() ? file_.get() : STDIN_FILENO; }

  FileDescriptor file_;  // none for standard input
  std::string subject_;
  std::unique_ptr<char[]> piece_;
};

// Raised by writeStandardOutput when the reader of standard output has
// gone: what is left unwritten is wanted by no one, so this is no failure.
struct StandardOutputGone {};

// Writes `bytes` to standard output.
void writeStandardOutput(std::string_view bytes);

// True when standard error is a terminal (a progress line is worth showing).
bool standardErrorIsTerminal();

// A new file that takes the place of `target` only when it is complete: it
// is written beside the target under a hidden name (a TemporaryFile,
// platform/files/temporary_files.h, that only its owner may write), and
// commit() flushes it to the disk and renames it over the target.
// Destroyed without commit() (a failure on the way), it is removed and the
// target is left as it was.
class FileReplacement {
 public:
  // "File already exists" (its detail the target's path and that --force
  // replaces it) when `target` exists and `replaceExisting` is false.
  FileReplacement(std::filesystem::path target, bool replaceExisting);

  // Where the new file is written, for a writer that opens it itself; it
  // exists, empty, from the start.
  const std::filesystem::path& newPath() const { return file_->path(); }
  // Appends `bytes` to the new file.
  void write(std::string_view bytes);
  void commit();

 private:
  std::filesystem::path target_;
  std::unique_ptr<TemporaryFile> file_;
};

}  // namespace kartei
