// Files written whole under a hidden name beside the file they are to be,
// and renamed into its place only when complete: a failure or a crash on
// the way leaves the old file or the new one, never a part.
//
// The hidden temporary file of "NAME.EXT" is ".NAME.EXT.PID.N": the process
// that writes it and a counter of that process's files. It begins with a
// point, so it is never a DOS name and no listing of the system shows it;
// one that a killed run left tells by its number whose it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "platform/files/file_system.h"

namespace kartei {

// How long a file replaced whole must last: through a power cut (what the
// database and its formats need, and the files made for other programs),
// or only while the system runs (a message from one program to the next,
// which a start reads as it finds it).
enum class Durability { Durable, ForThisBoot };

// A new temporary file beside its target, removed again unless it was
// renamed into the target's place. Every call answers 0 or the errno of
// its failure, as the file system's do; the owner raises its failure.
class TemporaryFile {
 public:
  // Creates the temporary file of `target` in the target's directory, as
  // `creation` says (CreateNew, or CreateNewOwnerWrites for a file made for
  // other programs): exclusively and through no link, a name that a run
  // of the same number left passed over for the next. 0 and `made`, or
  // the errno of the creation. With `access` ReadWrite, what is written
  // can be read back (a file of work that is never renamed).
  static int create(FileSystem& fileSystem, const std::filesystem::path& target,
                    Creation creation, std::unique_ptr<TemporaryFile>& made,
                    Access access = Access::WriteOnly);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Where the file is, for a writer that opens it itself.
  const std::filesystem::path& path() const { return path_; }
  // Appends `bytes`.
  int write(std::string_view bytes);
  // Up to buffer.size() of the bytes written, from `offset` on; `got` tells
  // how many (0 at the end). For a file created ReadWrite.
  int readAt(std::uint64_t offset, std::span<char> buffer, std::size_t& got);
  // Flushes the contents to the disk (Durable only), closes the file and
  // renames it over the target. The new name is durable only once the
  // target's directory is flushed (FileSystem::syncDirectory) after it.
  int renameOverTarget(Durability durability);

 private:
  TemporaryFile(FileSystem& fileSystem, std::filesystem::path target,
                std::filesystem::path path, std::unique_ptr<OpenFile> file);

  FileSystem& fileSystem_;
  std::filesystem::path target_;
  std::filesystem::path path_;
  std::unique_ptr<OpenFile> file_;
  std::uint64_t length_ = 0;
  bool renamed_ = false;
};

// True when `entry` of a directory is a temporary file that a killed run
// left: a regular file with the name of one of ours whose process is gone,
// or is this one (which writes none while it looks). A directory, a link
// or any other file with such a name is none.
bool isLeftTemporary(FileSystem& fileSystem, const DirectoryEntry& entry);

}  // namespace kartei
