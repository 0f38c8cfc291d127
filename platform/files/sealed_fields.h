// The fields of kartei's own hidden files beside a database (the journal,
// the check stamp): unsigned little-endian numbers, sealed by a CRC-32 of
// every byte before the seal (the polynomial of zlib and PNG), and the name
// of the database they were written for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kartei {

// Appends `value` as `bytes` bytes, little-endian.
void putNumber(std::string& out, std::uint64_t value, int bytes);

// The CRC-32 that seals `bytes`, of any length; given the CRC-32 of the
// bytes before them (`before`), that of all of them, so that a file written
// in pieces is sealed as one written whole.
std::uint32_t checksumOf(std::string_view bytes, std::uint32_t before = 0);

// "STOCK" of "C:STOCK", in capitals: the name such a file carries.
std::string storedNameOf(std::string_view baseName);

// Bytes read field by field; a read past the end leaves them not sound,
// and every read after that gives zeros (or no bytes).
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t number(int bytes);
  std::string_view take(std::uint64_t length);
  bool sound() const { return sound_; }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool sound_ = true;
};

}  // namespace kartei
