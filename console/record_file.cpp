/*
 * Turns record numbers, counted from 1, into byte positions in a random-access file, and reads and
 * writes whole records there. RecordFile checks the number and the size before it touches the
 * file. RecordPass sits on top of it: it reads a piece of neighbouring records into one reused
 * buffer, and its writes go to the file first, then into the piece.
 */
#include "console/record_file.h"

#include <algorithm>

#include "platform/ground/failure.h"

namespace kartei {

namespace {

// Record 3 of 100 bytes starts at 200. Both factors are widened before multiplying, so the offset
// of a far record does not overflow an int.
std::uint64_t recordOffset(int r, int recordLength, Where where) {
  if (r < 1) fail(FailureKind::BadRecordNumber, where);
  return static_cast<std::uint64_t>(r - 1) * static_cast<std::uint64_t>(recordLength);
}

}  // namespace

RecordFile::RecordFile(const Disk& disk, std::string_view dosName, int recordLength,
                       RandomAccessFile::Mode mode, Where where)
    : RecordFile(disk, dosName, disk.pathForCreate(dosName, where), recordLength, mode, where) {}

RecordFile::RecordFile(const Disk& disk, std::string_view dosName,
                       const std::filesystem::path& path, int recordLength,
                       RandomAccessFile::Mode mode, Where where)
    : file_(disk, path, fileSubject(dosName, path), mode, where), recordLength_(recordLength) {
  // readPieceAt and pieceBytes divide by this length, so 0 must not get through.
  if (recordLength < 1) fail(FailureKind::IllegalFunctionCall, where);
}

RecordFile::Place RecordFile::placeOf(int r, Where where) const {
  const std::uint64_t offset = recordOffset(r, recordLength_, where);
  return {offset, wholeBlocks(offset + static_cast<std::uint64_t>(recordLength_))};
}

RecordFile::Place RecordFile::placeOf(int r, std::string_view bytes, Where where) const {
  const Place place = placeOf(r, where);
  if (bytes.size() != static_cast<std::size_t>(recordLength_))
    fail(FailureKind::IllegalFunctionCall, where);
  return place;
}

Bytes RecordFile::read(int r, Where where) const { return readRecords(r, 1, where); }

Bytes RecordFile::readRecords(int first, int count, Where where) const {
  Bytes bytes(static_cast<std::size_t>(recordLength_) * static_cast<std::size_t>(count), '\0');
  readRecordsInto(first, bytes, where);
  return bytes;
}

void RecordFile::readRecordsInto(int first, std::span<char> buffer, Where where) const {
  // Bytes the file could not supply become zeros: if 100 of 256 arrive, the last 156 are cleared,
  // so no old buffer content shows.
  const std::size_t read = file_.readInto(recordOffset(first, recordLength_, where), buffer, where);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(read), buffer.end(), '\0');
}

void RecordFile::write(int r, std::string_view bytes, Where where) {
  // Raises on a bad number or a wrong size before any byte is written.
  const Place place = placeOf(r, bytes, where);
  file_.writeAt(place.offset, bytes, where);
  file_.extendTo(place.blocksEnd, where);
}

void RecordFile::flush(Where where) { file_.flush(where); }

std::span<char> RecordPass::pieceBytes(int count) {
  const auto length = static_cast<std::size_t>(file_.recordLength());
  // At least one record, even when a record is longer than kPieceBytes. The buffer is allocated
  // once at this full size, so readPieceAt's smaller counts fit too.
  const std::size_t wholePiece = std::max<std::size_t>(1, kPieceBytes / length) * length;
  // Not filled before it is read into: the records read overwrite it.
  if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(wholePiece);
  return std::span<char>(piece_.get(), static_cast<std::size_t>(count) * length);
}

void RecordPass::readPieceAt(int r, Where where) {
  const int length = file_.recordLength();
  const int count =
      stepBytes_ <= kCloseBytes ? std::max(1, static_cast<int>(kPieceBytes / length)) : 1;
  count_ = 0;  // no piece while it is read (a failure leaves none)
  file_.readRecordsInto(r, pieceBytes(count), where);
  first_ = r;
  count_ = count;
}

void RecordPass::write(int r, std::string_view bytes, Where where) {
  file_.write(r, bytes, where);
  // Without this copy the piece would still show the old record. The file's write has already
  // checked that `bytes` is exactly one record long, so the neighbours stay intact.
  if (holds(r))
    std::copy(bytes.begin(), bytes.end(),
              piece_.get() + static_cast<std::size_t>(r - first_) * length_);
}

// "ABCDE" to 4 gives "ABCD", "AB" gives "AB" and two blanks. A negative length must fail before
// the casts, which would make it huge.
std::string fillToLength(std::string_view text, int length) {
  if (length < 0) fail(FailureKind::IllegalFunctionCall);
  std::string field(text.substr(0, static_cast<std::size_t>(length)));
  field.resize(static_cast<std::size_t>(length), ' ');
  return field;
}

}  // namespace kartei
