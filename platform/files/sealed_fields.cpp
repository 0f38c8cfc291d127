#include "platform/files/sealed_fields.h"

#include <zlib.h>

#include "platform/ground/ascii.h"

namespace kartei {

void putNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint32_t checksumOf(std::string_view bytes, std::uint32_t before) {
  std::uint32_t crc = before;
  // zlib takes its lengths as unsigned int: a large journal goes in pieces.
  constexpr std::size_t kPiece = 1 << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(piece.data()),
                                             static_cast<uInt>(piece.size())));
  }
  return crc;
}

std::string storedNameOf(std::string_view baseName) {
  return asciiUpper(baseName.substr(baseName.find(':') + 1));
}

std::uint64_t FieldReader::number(int bytes) {
  const std::string_view field = take(static_cast<std::size_t>(bytes));
  std::uint64_t value = 0;
  for (std::size_t i = field.size(); i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(field[i]);
  return value;
}

std::string_view FieldReader::take(std::uint64_t length) {
  if (!sound_ || bytes_.size() - at_ < length) {
    sound_ = false;
    return {};
  }
  const std::string_view field = bytes_.substr(at_, static_cast<std::size_t>(length));
  at_ += field.size();
  return field;
}

}  // namespace kartei
