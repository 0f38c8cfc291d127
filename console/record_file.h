// Fixed-length record files (.INX, .DTA). Record r (from 1) occupies bytes
// (r - 1) * L to r * L - 1. Bytes past the end read as 0. The file grows in
// whole blocks of 128 bytes, bytes never written being 0. Every write goes
// to the operating system at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/disk.h"

namespace kartei {

inline constexpr int kBlockSize = 128;

// The smallest multiple of the block size that holds `length` bytes.
constexpr std::uint64_t wholeBlocks(std::uint64_t length) {
  return (length + kBlockSize - 1) / kBlockSize * kBlockSize;
}

class RecordFile {
 public:
  // Opens the file (created empty when missing) with record length L.
  RecordFile(const Disk& disk, std::string_view dosName, int recordLength);

  int recordLength() const { return recordLength_; }
  // The L bytes of record r; "Bad record number" for r < 1.
  Bytes read(int r) const;
  // Writes record r in place (`bytes` is exactly L long).
  void write(int r, std::string_view bytes);

 private:
  RandomAccessFile file_;
  int recordLength_;
};

// The text filled with blanks, or cut, to `length` characters.
std::string fillToLength(std::string_view text, int length);

}  // namespace kartei
