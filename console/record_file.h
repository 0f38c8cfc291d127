// Fixed-length record files (.INX, .DTA). Record r (from 1) occupies bytes
// (r - 1) * L to r * L - 1. Bytes past the end read as 0. The file grows in
// whole blocks of 128 bytes, bytes never written being 0. Every write goes
// to the file system at once; a command's changes of a database go through
// its journal (platform/files/journal.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/disk.h"

namespace kartei {

inline constexpr int kBlockSize = 128;

// The smallest multiple of the block size that holds `length` bytes.
constexpr std::uint64_t wholeBlocks(std::uint64_t length) {
  return (length + kBlockSize - 1) / kBlockSize * kBlockSize;
}

class RecordFile {
 public:
  // Opens the file with record length L as RandomAccessFile does in `mode`
  // (by default created empty when missing, for reading only where writing
  // is not allowed).
  RecordFile(const Disk& disk, std::string_view dosName, int recordLength,
             RandomAccessFile::Mode mode = RandomAccessFile::Mode::Create,
             Where where = Where::current());
  // The same for the file `dosName` that a look-up found at `path`
  // (Disk::find), not looked up again.
  RecordFile(const Disk& disk, std::string_view dosName, const std::filesystem::path& path,
             int recordLength, RandomAccessFile::Mode mode, Where where = Where::current());

  int recordLength() const { return recordLength_; }
  // False when the file is open for reading only.
  bool writable() const { return file_.writable(); }
  // The L bytes of record r; "Bad record number" for r < 1.
  Bytes read(int r, Where where = Where::current()) const;
  // The L * count bytes of records first to first + count - 1, in one read.
  Bytes readRecords(int first, int count, Where where = Where::current()) const;
  // The same for as many whole records as `buffer` holds, read into it.
  void readRecordsInto(int first, std::span<char> buffer, Where where = Where::current()) const;
  // Writes record r in place (`bytes` is exactly L long).
  void write(int r, std::string_view bytes, Where where = Where::current());
  // Makes every write so far durable on the disk.
  void flush(Where where = Where::current());
  // Where record r goes: its offset, and the length in whole blocks that
  // the file must have then. "Bad record number" for r < 1.
  struct Place {
    std::uint64_t offset;
    std::uint64_t blocksEnd;
  };
  Place placeOf(int r, Where where = Where::current()) const;
  // The same for `bytes` written as record r: "Illegal function call"
  // unless they are exactly L long.
  Place placeOf(int r, std::string_view bytes, Where where = Where::current()) const;
  // The file itself, for a change that the journal covers.
  RandomAccessFile& file() { return file_; }
  // The size of the file in bytes.
  std::uint64_t size(Where where = Where::current()) const { return file_.size(where); }

 private:
  RandomAccessFile file_;
  int recordLength_;
};

// One pass of a command over a record file. While the records are read in
// the order of the file, each close after the one before (a scan, or the
// records of an index in their order), they come from pieces of about 64 KB
// read at once, a piece read once serving every record in it. While they are
// read far apart or in no order (data records named by a sorted index), each
// is read alone, so that such a pass costs no more than reading its records
// one by one. A write through the pass goes to the file at once and to the
// piece it falls in. Nothing is kept beyond the pass.
class RecordPass {
 public:
  explicit RecordPass(RecordFile& file)
      : file_(file), length_(static_cast<std::size_t>(file.recordLength())) {}

  // As RecordFile::read.
  Bytes read(int r, Where where = Where::current()) { return Bytes(view(r, where)); }
  // The same bytes, valid until the next read or write through the pass.
  // Inline: a scan takes thousands of records from one piece.
  std::string_view view(int r, Where where = Where::current()) {
    noteStep(r);
    if (!holds(r)) readPieceAt(r, where);
    last_ = r;
    return std::string_view(piece_.get() + static_cast<std::size_t>(r - first_) * length_,
                            length_);
  }
  // As RecordFile::write.
  void write(int r, std::string_view bytes, Where where = Where::current());

 private:
  static constexpr long kPieceBytes = 64 * 1024;
  // Records this far apart on the average, or closer, are read in pieces.
  static constexpr long kCloseBytes = kPieceBytes / 8;

  // True when record r is in the piece (a record before it wraps round to
  // far past its end).
  bool holds(int r) const {
    return static_cast<unsigned>(r - first_) < static_cast<unsigned>(count_);
  }
  // A step back, or further than a piece, counts as a piece's length.
  void noteStep(int r) {
    if (last_ == 0) return;  // a pass mostly begins where it goes on
    const long step = static_cast<long>(r - last_) * static_cast<long>(length_);
    const long counted = step > 0 && step < kPieceBytes ? step : kPieceBytes;
    stepBytes_ = (3 * stepBytes_ + counted) / 4;
  }
  // Reads the piece that record r begins: a whole piece while the steps
  // are close, r alone otherwise.
  void readPieceAt(int r, Where where);
  std::span<char> pieceBytes(int count);

  RecordFile& file_;
  std::size_t length_;  // of a record
  int first_ = 0;       // the first record of the piece
  int count_ = 0;       // the records in the piece; 0 before any is read
  int last_ = 0;        // the record read last
  long stepBytes_ = 0;  // the recent steps from one record read to the next, on the average
  std::unique_ptr<char[]> piece_;  // room for a whole piece, taken at the first read
};

// The text filled with blanks, or cut, to `length` characters.
std::string fillToLength(std::string_view text, int length);

}  // namespace kartei
