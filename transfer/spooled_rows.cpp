/*
 * Holds the checked rows of an import between their check and their storing, in memory while they
 * are few and in a temporary file beyond that. add packs each value behind a byte with its length,
 * and writeHeld moves full pieces to the file, keeping a running checksum and byte count. Records
 * then unpacks the rows in the same order into records of fixed width, and compares its own
 * checksum and count with the last row. All rows must be added before a Records is made, which
 * takes over what is still held.
 */
#include "transfer/spooled_rows.h"

#include <cstring>

#include "platform/files/database_files.h"
#include "platform/files/errno_failures.h"
#include "platform/files/sealed_fields.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr std::size_t kPieceBytes = 16 * 1024;
// The most that the single length byte before each value can tell.
constexpr std::size_t kLongestSpooledValue = 255;

}  // namespace

SpooledRows::SpooledRows(const ProgramState& state, int fieldCount)
    : state_(state), fieldCount_(fieldCount) {
  // A piece and the row that fills it, whatever its values.
  held_.reserve(kPieceBytes + static_cast<std::size_t>(fieldCount) * (kLongestSpooledValue + 1));
}

void SpooledRows::add(const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (value.size() > kLongestSpooledValue) fail(FailureKind::IllegalFunctionCall);
    held_ += static_cast<char>(value.size());
    held_ += value;
  }
  ++rows_;
  if (held_.size() >= kPieceBytes) writeHeld();
}

void SpooledRows::writeHeld() {
  const Disk& disk = state_.platform.disk;
  // The file is made only when it is first needed, so rows that stay under 16 KB in all never
  // create one.
  if (!file_) {
    const std::string name = databaseFileName(state_.baseName, DatabaseFile::data);
    const std::filesystem::path target = disk.pathForCreate(name);
    if (const int error = TemporaryFile::create(disk.fileSystem(), target, Creation::CreateNew,
                                                file_, Access::ReadWrite))
      failForErrno(error, fileSubject(name, target));
  }
  if (const int error = file_->write(held_)) failForErrno(error, file_->path().string());
  // Carries on from the checksum so far, so that it covers the whole file and not just this piece.
  checksum_ = checksumOf(held_, checksum_);
  written_ += held_.size();
  held_.clear();
}

SpooledRows::Records::Records(SpooledRows& rows, const ProgramState& state)
    : rows_(rows), mostRowBytes_(static_cast<std::size_t>(rows.fieldCount_)) {
  std::size_t start = 0;
  for (int f = 1; f <= rows.fieldCount_; ++f) {
    starts_.push_back(start);
    lengths_.push_back(static_cast<std::size_t>(state.fieldLength(f)));
    start += lengths_.back();
  }
  // The longest packed row: fields of 10 and 5 characters start at 0 and 10, and need 15 bytes and
  // 2 length bytes, 17 in all.
  mostRowBytes_ += start;
  // Rows that never filled a piece are all still held.
  if (!rows_.file_) {
    piece_ = std::move(rows_.held_);
    return;
  }
  rows_.writeHeld();
  piece_.reserve(kPieceBytes + mostRowBytes_);
}

std::string_view SpooledRows::Records::next() {
  // Reads on while less than a longest row is left, so that a row is never cut at the end of a
  // piece.
  if (piece_.size() - at_ < mostRowBytes_) readOn();
  // Starts from blanks, which then fill each field behind its value; the length bytes are not part
  // of the record.
  record_.assign(mostRowBytes_ - lengths_.size(), ' ');
  const char* at = piece_.data() + at_;
  const char* end = piece_.data() + piece_.size();
  for (std::size_t f = 0; f < lengths_.size(); ++f) {
    if (at == end) failChanged();
    const auto length = static_cast<unsigned char>(*at++);
    // Checked before the copy, as a wrong length would write past the field or read past the
    // piece.
    if (length > lengths_[f] || static_cast<std::size_t>(end - at) < length) failChanged();
    std::memcpy(record_.data() + starts_[f], at, length);
    at += length;
  }
  at_ = static_cast<std::size_t>(at - piece_.data());
  // The last row read, the file must have given back all that was
  // written, and that as it was written.
  if (++taken_ == rows_.rows_ && rows_.file_ &&
      (at_ != piece_.size() || read_ != rows_.written_ || checksum_ != rows_.checksum_))
    failChanged();
  return record_;
}

void SpooledRows::Records::readOn() {
  // The unread rest moves to the front, and the next piece is put behind it.
  piece_.erase(0, at_);
  at_ = 0;
  if (!rows_.file_) return;
  const std::size_t kept = piece_.size();
  piece_.resize(kept + kPieceBytes);
  std::size_t got = 0;
  if (const int error =
          rows_.file_->readAt(read_, std::span<char>(piece_.data() + kept, kPieceBytes), got))
    failForErrno(error, rows_.file_->path().string());
  piece_.resize(kept + got);
  checksum_ = checksumOf(std::string_view(piece_).substr(kept), checksum_);
  read_ += got;
}

void SpooledRows::Records::failChanged() const {
  const std::string held = rows_.file_ ? rows_.file_->path().string() : "the checked rows";
  failWithMessage(FailureKind::DiskMediaError, held + ": not the rows written there");
}

}  // namespace kartei
