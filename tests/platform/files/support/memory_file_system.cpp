/*
 * Keeps a tree of directories and files in the process's own memory and answers the file system
 * calls with errno values, 0 for success. A set holds the directory paths and a map leads from
 * file paths to inodes; the calls normalize a path before they look it up. An opening shares its
 * inode with the map, so its writes show at once in other openings, and the bytes outlive a rename
 * or unlink of the name. Locks lie in the inode under the opening's owner number, which handOn
 * parks with the inode until takeOver builds a new opening from both.
 */
#include "tests/platform/files/support/memory_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kartei {

namespace fs = std::filesystem;

namespace {

// `position` as an index of `contents`, when a string can be that long.
std::optional<std::size_t> reachable(const std::string& contents, std::uint64_t position) {
  // Must come before the cast: where size_t has 32 bits, 2^32 + 1 would otherwise wrap to index 1.
  if (position > contents.max_size()) return std::nullopt;
  return static_cast<std::size_t>(position);
}

// Every file and directory in memory is the running user's, and no other
// user may write it.
Ownership ownedByThisUser() { return {runningUser(), true, false, false}; }

}  // namespace

// A write past the end fills the gap with zeros: "ab" at 5 into "xyz" gives 7 bytes, with zeros at
// 3 and 4. On EFBIG the contents stay as they were.
int writeInMemory(std::string& contents, std::uint64_t offset, std::string_view bytes) {
  const std::optional<std::size_t> start = reachable(contents, offset);
  // Subtracts instead of adding, so the sum cannot overflow; reachable has already kept the start
  // within max_size.
  if (!start || bytes.size() > contents.max_size() - *start) return EFBIG;
  const std::size_t end = *start + bytes.size();
  if (contents.size() < end) contents.resize(end, '\0');
  // replace throws when the start lies beyond the size, which the resize above rules out. It swaps
  // equal lengths, so bytes after the write stay in place.
  contents.replace(*start, bytes.size(), bytes);
  return 0;
}

int resizeInMemory(std::string& contents, std::uint64_t length) {
  const std::optional<std::size_t> end = reachable(contents, length);
  if (!end) return EFBIG;
  contents.resize(*end, '\0');
  return 0;
}

struct MemoryFileSystem::Inode {
  std::string bytes;
  std::map<int, bool> locks;  // by the owner of the opening: shared?
};

// One opening of an inode. Its owner number stands for the open file
// description, which holds the lock and passes it across exec.
class MemoryFileSystem::File : public OpenFile {
 public:
  File(MemoryFileSystem& system, std::shared_ptr<Inode> inode, bool writable, int owner)
      : system_(system), inode_(std::move(inode)), writable_(writable), owner_(owner) {}
  // Dropping an opening releases its lock too. After an explicit close the inode is null and this
  // does nothing more.
  ~File() override { File::close(); }

  // Reads short at the end: 10 bytes, offset 8 and a buffer of 4 give 2. At or past the end it
  // succeeds with 0.
  int readAt(std::uint64_t offset, std::span<char> buffer, std::size_t& got) override {
    const std::string& bytes = inode_->bytes;
    got = 0;
    if (offset >= bytes.size()) return 0;
    const auto start = static_cast<std::size_t>(offset);  // below the size, so it fits
    got = std::min(buffer.size(), bytes.size() - start);
    std::memcpy(buffer.data(), bytes.data() + start, got);
    return 0;
  }
  int writeAt(std::uint64_t offset, std::string_view bytes, std::size_t& written) override {
    if (!writable_) return EBADF;
    if (const int error = writeInMemory(inode_->bytes, offset, bytes)) return error;
    written = bytes.size();
    return 0;
  }
  int size(std::uint64_t& length) override {
    length = inode_->bytes.size();
    return 0;
  }
  int resize(std::uint64_t length) override {
    if (!writable_) return EINVAL;
    return resizeInMemory(inode_->bytes, length);
  }
  int sync() override { return 0; }
  int close() override {
    if (inode_) inode_->locks.erase(owner_);
    inode_.reset();
    return 0;
  }
  // A writable opening asks for an exclusive lock, a read-only one for a shared lock. Two
  // read-only openings can both hold it, while a writable third gets EAGAIN. The opening's own
  // entry is skipped, so locking twice succeeds.
  int lock() override {
    for (const auto& [owner, shared] : inode_->locks)
      if (owner != owner_ && (!shared || writable_)) return EAGAIN;
    inode_->locks[owner_] = !writable_;
    return 0;
  }
  int lockHolder() override { return 0; }
  int ownership(Ownership& found) override {
    found = ownedByThisUser();
    return 0;
  }
  // Compares inodes, not names: false once another file has taken the path.
  bool isAt(const fs::path& path) override { return system_.inodeAt(path) == inode_; }
  // Moves the inode out, so that the later close of this opening finds null and leaves the lock
  // entry for whoever takes the handle over. The opening must not read or write afterwards.
  int handOn(int& handle) override {
    handle = owner_;
    system_.handed_[owner_] = {std::move(inode_), writable_, owner_};
    return 0;
  }

  const std::shared_ptr<Inode>& inode() const { return inode_; }

 private:
  MemoryFileSystem& system_;
  std::shared_ptr<Inode> inode_;
  bool writable_;
  int owner_;
};

MemoryFileSystem::MemoryFileSystem() { directories_.insert("/"); }
MemoryFileSystem::~MemoryFileSystem() = default;

// lexically_normal keeps a trailing slash, so "/a/b/" would differ from "/a/b" as a key; the
// parent path drops it. The root stays as it is.
fs::path MemoryFileSystem::normal(const fs::path& path) {
  fs::path result = path.lexically_normal();
  if (!result.has_filename() && result.has_parent_path() && result != result.root_path())
    result = result.parent_path();
  return result;
}

// A bare relative name has an empty parent and passes.
int MemoryFileSystem::parentError(const fs::path& path) const {
  const fs::path parent = path.parent_path();
  if (parent.empty() || directories_.contains(parent)) return 0;
  return files_.contains(parent) ? ENOTDIR : ENOENT;
}

// Climbs until a known directory: with "/a" present, "/a/b/c" adds "/a/b/c", then "/a/b". This
// relies on the ancestors of a known directory being known too.
void MemoryFileSystem::createDirectories(const fs::path& directory) {
  for (fs::path path = normal(directory); !path.empty() && !directories_.contains(path);
       path = path.parent_path())
    directories_.insert(path);
}

MemoryFileSystem::Image MemoryFileSystem::image() const {
  Image image{directories_, {}};
  for (const auto& [path, inode] : files_) image.files[path] = inode->bytes;
  return image;
}

// Builds new inodes, so openings made earlier keep their old bytes and no longer affect the tree.
void MemoryFileSystem::load(const Image& image) {
  directories_ = image.directories;
  directories_.insert("/");
  files_.clear();
  for (const auto& [path, bytes] : image.files)
    files_[path] = std::make_shared<Inode>(Inode{bytes, {}});
}

// An empty file gives an empty string; a missing path or a directory gives nothing.
std::optional<std::string> MemoryFileSystem::bytesOf(const fs::path& path) const {
  const std::shared_ptr<Inode> inode = inodeAt(path);
  if (!inode) return std::nullopt;
  return inode->bytes;
}

std::shared_ptr<MemoryFileSystem::Inode> MemoryFileSystem::inodeAt(const fs::path& path) const {
  const auto found = files_.find(normal(path));
  return found == files_.end() ? nullptr : found->second;
}

int MemoryFileSystem::open(const fs::path& path, Access access, Creation creation,
                           std::unique_ptr<OpenFile>& file) {
  const fs::path name = normal(path);
  if (directories_.contains(name)) return EISDIR;
  if (const int error = parentError(name)) return error;
  // Inserts a null entry for a new name, hence the checks above come first. Being a reference into
  // the map, it also stores the inode made below.
  std::shared_ptr<Inode>& inode = files_[name];
  if (inode && createsOnlyNew(creation)) return EEXIST;
  if (!inode && creation == Creation::OpenExisting) {
    // Takes the null entry back out; left behind, it would make typeOf report a regular file.
    files_.erase(name);
    return ENOENT;
  }
  if (!inode) inode = std::make_shared<Inode>();
  // A fresh owner number per opening lets two openings of one file in this process conflict over
  // its lock.
  file = std::make_unique<File>(*this, inode, access != Access::ReadOnly, nextOwner_++);
  return 0;
}

// Keeps the owner number, and with it any lock held. A handle works once; a second try gives null.
std::unique_ptr<OpenFile> MemoryFileSystem::takeOver(int handle) {
  const auto found = handed_.find(handle);
  if (found == handed_.end()) return nullptr;
  Handed handed = std::move(found->second);
  handed_.erase(found);
  return std::make_unique<File>(*this, std::move(handed.inode), handed.writable, handed.owner);
}

EntryType MemoryFileSystem::typeOf(const fs::path& path) {
  const fs::path name = normal(path);
  if (directories_.contains(name)) return EntryType::Directory;
  return files_.contains(name) ? EntryType::Regular : EntryType::Missing;
}

int MemoryFileSystem::ownershipOf(const fs::path& path, Ownership& found) {
  const EntryType type = typeOf(path);
  if (type == EntryType::Missing) return ENOENT;
  found = ownedByThisUser();
  found.regular = type == EntryType::Regular;
  return 0;
}

// Appends direct children to the entries without clearing them, directories first. The root is its
// own parent path, so it must be kept from listing itself.
int MemoryFileSystem::list(const fs::path& directory, std::vector<DirectoryEntry>& entries) {
  const fs::path name = normal(directory);
  if (!directories_.contains(name)) return files_.contains(name) ? ENOTDIR : ENOENT;
  for (const fs::path& sub : directories_)
    if (sub.parent_path() == name && sub != name)
      entries.push_back({sub.filename().string(), EntryType::Directory});
  for (const auto& [path, inode] : files_)
    if (path.parent_path() == name)
      entries.push_back({path.filename().string(), EntryType::Regular});
  return 0;
}

// Checks everything before the first change, so a failure leaves the tree intact. An existing
// target file is replaced, though its openings keep the old inode. Moving the inode out before the
// erase lets a rename onto the same name work.
int MemoryFileSystem::rename(const fs::path& from, const fs::path& to) {
  const fs::path source = normal(from);
  const fs::path target = normal(to);
  const auto found = files_.find(source);
  if (found == files_.end()) return directories_.contains(source) ? EISDIR : ENOENT;
  if (directories_.contains(target)) return EISDIR;
  if (const int error = parentError(target)) return error;
  std::shared_ptr<Inode> inode = std::move(found->second);
  files_.erase(found);
  files_[target] = std::move(inode);
  return 0;
}

int MemoryFileSystem::unlink(const fs::path& path) {
  const fs::path name = normal(path);
  if (directories_.contains(name)) return EISDIR;
  return files_.erase(name) == 1 ? 0 : ENOENT;
}

int MemoryFileSystem::syncDirectory(const fs::path& directory) {
  return directories_.contains(normal(directory)) ? 0 : ENOENT;
}

int MemoryFileSystem::processId() { return ::getpid(); }

// No other process reaches the files held in this one: a temporary file of
// another number is left over.
bool MemoryFileSystem::processIsGone(int pid) { return pid != ::getpid(); }

}  // namespace kartei
