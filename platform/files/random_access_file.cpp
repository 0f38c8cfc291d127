#include "platform/files/random_access_file.h"

#include <cerrno>
#include <utility>

#include "platform/files/disk.h"
#include "platform/files/file_openings.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

Creation creationOf(RandomAccessFile::Mode mode) {
  switch (mode) {
    case RandomAccessFile::Mode::Create:
      return Creation::Create;
    case RandomAccessFile::Mode::CreateNew:
      return Creation::CreateNew;
    default:
      return Creation::OpenExisting;
  }
}

}  // namespace

RandomAccessFile::RandomAccessFile(const Disk& disk, const fs::path& path, std::string subject,
                                   Mode mode, Where where)
    : subject_(std::move(subject)) {
  if (mode == RandomAccessFile::Mode::ReadOnly) {
    file_ = openForReading(disk.fileSystem(), path, subject_, where);
    writeError_ = EROFS;  // a check writes nothing, whatever the disk allows
    return;
  }
  OpenedFile opened = openForUpdate(disk.fileSystem(), path, creationOf(mode), subject_, where);
  file_ = std::move(opened.file);
  writeError_ = opened.writeError;
}

std::uint64_t RandomAccessFile::size(Where where) const {
  std::uint64_t length = 0;
  if (const int error = file_->size(length)) failForErrno(error, subject_, where);
  return length;
}

Bytes RandomAccessFile::readAt(std::uint64_t offset, std::size_t length, Where where) const {
  Bytes bytes(length, '\0');
  bytes.resize(readInto(offset, std::span<char>(bytes.data(), length), where));
  return bytes;
}

std::size_t RandomAccessFile::readInto(std::uint64_t offset, std::span<char> buffer,
                                       Where where) const {
  std::size_t done = 0;
  while (done < buffer.size()) {
    std::size_t got = 0;
    if (const int error = file_->readAt(offset + done, buffer.subspan(done), got))
      failForErrno(error, subject_, where);
    if (got == 0) break;  // the end of the file
    done += got;
  }
  return done;
}

void RandomAccessFile::writeAt(std::uint64_t offset, std::string_view bytes, Where where) {
  requireWritable(where);
  unflushed_ = true;
  if (const int error = writeAllAt(*file_, offset, bytes)) failForErrno(error, subject_, where);
}

void RandomAccessFile::extendTo(std::uint64_t length, Where where) {
  if (size(where) < length) setLength(length, where);
}

void RandomAccessFile::truncateTo(std::uint64_t length, Where where) {
  if (size(where) != length) setLength(length, where);
}

void RandomAccessFile::setLength(std::uint64_t length, Where where) {
  requireWritable(where);
  unflushed_ = true;
  if (const int error = file_->resize(length)) failForErrno(error, subject_, where);
}

void RandomAccessFile::flush(Where where) {
  if (!writable() || !unflushed_) return;
  if (const int error = file_->sync()) failForErrno(error, subject_, where);
  unflushed_ = false;
}

void RandomAccessFile::requireWritable(Where where) const {
  if (!writable()) failForErrno(writeError_, subject_, where);
}

}  // namespace kartei
