// A file system held in memory, for the dialogue tests and the fuzz
// targets: directories, regular files that live on while they are open
// (as a file does after its name is removed or replaced), and the advisory
// locks of the openings. It knows no links, owners or rights (every file is
// the running user's, writable by no other), and it never
// fails but for the reasons of the names (ENOENT, EEXIST, EISDIR, ENOTDIR),
// for a write or a change of length through an opening for reading (EBADF
// and EINVAL, as the system answers them), and for a file that would grow
// beyond what the process can hold (EFBIG). The only process it knows is
// the one it lives in: every other is gone. It keeps no change times
// (FileSystem::identify as the default): no run on it writes a check stamp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/files/file_system.h"

namespace kartei {

// The contents of a file held in memory, changed as the system changes a
// file: `bytes` written at `offset`, zeros filling any gap before it, or
// the length made exactly `length`. Each answers 0, or EFBIG and leaves
// `contents` as it was when the end lies beyond what a string of this
// process can hold (a 32-bit process cannot reach every 64-bit offset).
int writeInMemory(std::string& contents, std::uint64_t offset, std::string_view bytes);
int resizeInMemory(std::string& contents, std::uint64_t length);

class MemoryFileSystem : public FileSystem {
 public:
  // The whole tree by its names, without the open files.
  struct Image {
    std::set<std::filesystem::path> directories;
    std::map<std::filesystem::path, std::string> files;
    bool operator==(const Image&) const = default;
  };
  // A file's contents and its locks, shared by its name and its openings.
  struct Inode;

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Makes the directory and those above it.
  void createDirectories(const std::filesystem::path& directory);
  Image image() const;
  // Replaces the tree with `image`; the openings of the old files stay
  // with those.
  void load(const Image& image);
  // The bytes of the file `path`; nothing when it is no file.
  std::optional<std::string> bytesOf(const std::filesystem::path& path) const;

  int open(const std::filesystem::path& path, Access access, Creation creation,
           std::unique_ptr<OpenFile>& file) override;
  std::unique_ptr<OpenFile> takeOver(int handle) override;
  EntryType typeOf(const std::filesystem::path& path) override;
  int ownershipOf(const std::filesystem::path& path, Ownership& found) override;
  int list(const std::filesystem::path& directory, std::vector<DirectoryEntry>& entries) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int unlink(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path& directory) override;
  int processId() override;
  bool processIsGone(int pid) override;

 private:
  class File;
  struct Handed {
    std::shared_ptr<Inode> inode;
    bool writable;
    int owner;
  };
  static std::filesystem::path normal(const std::filesystem::path& path);
  std::shared_ptr<Inode> inodeAt(const std::filesystem::path& path) const;
  // 0 when the directory of `path` is there, ENOENT or ENOTDIR otherwise.
  int parentError(const std::filesystem::path& path) const;

  std::set<std::filesystem::path> directories_;
  std::map<std::filesystem::path, std::shared_ptr<Inode>> files_;
  std::map<int, Handed> handed_;
  int nextOwner_ = 1;
};

}  // namespace kartei
