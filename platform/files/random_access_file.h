// A file of fixed-length records on a disk's file system: opened for
// reading and writing of any byte range. Where the disk, the directory or
// the file allows no writing (or with Mode::ReadOnly) it is opened for
// reading only: reading works, and the first write or change of length is
// the failure "Disk Write Protect". Every write goes to the file system at
// once; flush makes what was written durable. Closed by the destructor.
// Failures name the file by `subject` ("C:STOCK.DTA (data/STOCK.DTA)").
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/errno_failures.h"
#include "platform/files/file_system.h"

namespace kartei {

using Bytes = std::string;  // file contents, byte for byte

class Disk;

class RandomAccessFile {
 public:
  // Create: created empty when missing, for reading only where writing is
  // refused. OpenExisting: the same, but "File not found" when missing.
  // CreateNew: created, "File already exists" when the name is taken.
  // ReadOnly: for reading only, never created ("File not found").
  enum class Mode { Create, OpenExisting, CreateNew, ReadOnly };
  // The file at `path` on `disk`'s file system, which must outlive it.
  RandomAccessFile(const Disk& disk, const std::filesystem::path& path, std::string subject,
                   Mode mode = Mode::Create, Where where = Where::current());
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  // False when the file was opened for reading only.
  bool writable() const { return writeError_ == 0; }
  // How failures name the file.
  const std::string& subject() const { return subject_; }
  // The failure "Disk Write Protect" (or the error that refused writing)
  // when the file is open for reading only.
  void requireWritable(Where where = Where::current()) const;
  std::uint64_t size(Where where = Where::current()) const;
  // Reads up to `length` bytes at `offset`; fewer past the end of the file.
  Bytes readAt(std::uint64_t offset, std::size_t length, Where where = Where::current()) const;
  // Reads up to buffer.size() bytes at `offset` into `buffer` and returns
  // how many were read; fewer past the end of the file.
  std::size_t readInto(std::uint64_t offset, std::span<char> buffer,
                       Where where = Where::current()) const;
  void writeAt(std::uint64_t offset, std::string_view bytes, Where where = Where::current());
  // Extends the file with zero bytes to `length` (never shortens it).
  void extendTo(std::uint64_t length, Where where = Where::current());
  // Makes the file exactly `length` bytes long, cut back or extended with zeros.
  void truncateTo(std::uint64_t length, Where where = Where::current());
  // Makes every write so far durable on the disk: nothing to do for a file
  // open for reading only, nor for one that nothing has written or resized
  // since a flush of this opening succeeded (a file just opened may hold
  // bytes that another opening wrote and did not flush, and is flushed).
  void flush(Where where = Where::current());

 private:
  // Gives the file the length `length`, which it does not have yet.
  void setLength(std::uint64_t length, Where where);

  std::unique_ptr<OpenFile> file_;
  int writeError_ = 0;     // the error that refused writing, 0 when writable
  bool unflushed_ = true;  // a change may have come since the last flush
  std::string subject_;
};

}  // namespace kartei
