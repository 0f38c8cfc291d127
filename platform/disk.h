// Drives A to D and DOS file names on the Linux file system.
//
// A DOS name is 1 to 8 characters, optionally a "." and 1 to 3 characters,
// optionally preceded by a drive ("C:STOCK.HDR"); without a drive it lies in
// the current directory. Names are looked up in their drive's directory
// without regard to case and created in capitals. Anything else is the
// "Bad file name" failure. Errors of the operating system become the
// system's failures ("Disk full", "Disk Write Protect", "Device I/O Error").
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kartei {

using Bytes = std::string;  // file contents, byte for byte

class Disk {
 public:
  // `drives` are the directories of A to D; `currentDirectory` is where
  // names without a drive live (PRT.CTL, CHAIN.EZ).
  Disk(std::array<std::filesystem::path, 4> drives, std::filesystem::path currentDirectory);

  // The path of an existing file named `dosName`; "File not found" if none.
  std::filesystem::path existingPath(std::string_view dosName) const;
  // The path to create `dosName` at: the existing file's if there is one,
  // otherwise the name in capitals.
  std::filesystem::path pathForCreate(std::string_view dosName) const;
  bool exists(std::string_view dosName) const;
  // Deletes the file; "File not found" if there is none.
  void remove(std::string_view dosName) const;

  // The names (in capitals, "NAME.EXT") of the ordinary files of the
  // pattern's drive that match the pattern ("C:*.HDR", with "*" and "?"),
  // sorted by name. Files whose names are not DOS names are left out.
  // "File not found" when nothing matches.
  std::vector<std::string> list(std::string_view pattern) const;

  // Reads the whole file; "File not found" if there is none.
  Bytes readAll(std::string_view dosName) const;
  // Replaces the file with `contents` as one step: written to a temporary
  // file in the same directory, flushed to disk and renamed over the old one,
  // so a failure or crash leaves either the old file or the new one.
  void replaceWhole(std::string_view dosName, const Bytes& contents) const;

  const std::filesystem::path& currentDirectory() const { return currentDirectory_; }

 private:
  struct Parsed {
    std::filesystem::path directory;
    std::string name;  // NAME or NAME.EXT, in capitals
  };
  // The drive's directory and the rest of the name in capitals, unchecked
  // ("Bad file name" only for a drive other than A to D).
  Parsed splitDrive(std::string_view dosName) const;
  // splitDrive, and "Bad file name" unless the rest is a DOS name.
  Parsed parse(std::string_view dosName) const;

  std::array<std::filesystem::path, 4> drives_;
  std::filesystem::path currentDirectory_;
};

// True when `name` ("NAME" or "NAME.EXT", no drive) is a valid DOS name.
bool isDosName(std::string_view name);

// A file of fixed-length records: opened for reading and writing of any
// byte range, created empty if missing. Every write goes to the operating
// system at once. Closed by the destructor.
class RandomAccessFile {
 public:
  explicit RandomAccessFile(const std::filesystem::path& path);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  std::uint64_t size() const;
  // Reads up to `length` bytes at `offset`; fewer past the end of the file.
  Bytes readAt(std::uint64_t offset, std::size_t length) const;
  void writeAt(std::uint64_t offset, std::string_view bytes);
  // Extends the file with zero bytes to `length` (never shortens it).
  void extendTo(std::uint64_t length);

 private:
  int fd_ = -1;
};

// Raises the system failure for the errno value `error`.
[[noreturn]] void failForErrno(int error);

}  // namespace kartei
