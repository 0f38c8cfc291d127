/*
 * Turns a CheckStamp into bytes and back, and keeps those bytes in a hidden file of the database's
 * drive. stampBytes and stampOfBytes must walk the same fields in the same order and widths,
 * because nothing in the bytes marks where a field begins. readStamp and writeStamp wrap them with
 * the disk, and a Failure while the file is read or written becomes no stamp or false.
 */
#include "platform/files/check_stamp.h"

#include "platform/files/sealed_fields.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr std::string_view kMark = "KARTEIS1";
constexpr std::string_view kSuffix = ".checked";
constexpr std::size_t kLargestName = 8;  // a DOS name
constexpr std::size_t kIdentityBytes = 5 * 8;
constexpr std::size_t kChecksumBytes = 4;
// The longest stamp: anything longer is none, and is not read further.
constexpr std::size_t kDerivedBytes = 4 + 4;
// 8 + 1 + 8 + 4 + 3 * 40 + 8 + 4 = 153 bytes, for a name of 8 letters.
constexpr std::size_t kLargestStamp =
    kMark.size() + 1 + kLargestName + 4 + 3 * kIdentityBytes + kDerivedBytes + kChecksumBytes;

// Five numbers of 8 bytes, as kIdentityBytes counts them; readIdentity takes them in this order.
// The signed times go through unsigned and come back unchanged, negative ones too.
void putIdentity(std::string& out, const FileIdentity& file) {
  putNumber(out, file.device, 8);
  putNumber(out, file.inode, 8);
  putNumber(out, file.size, 8);
  putNumber(out, static_cast<std::uint64_t>(file.modifiedNs), 8);
  putNumber(out, static_cast<std::uint64_t>(file.changedNs), 8);
}

FileIdentity readIdentity(FieldReader& reader) {
  FileIdentity file;
  file.device = reader.number(8);
  file.inode = reader.number(8);
  file.size = reader.number(8);
  file.modifiedNs = static_cast<std::int64_t>(reader.number(8));
  file.changedNs = static_cast<std::int64_t>(reader.number(8));
  return file;
}

}  // namespace

// Four bytes for each length keep the boundaries apart: 1, 12 and 11, 2 give the checksum
// different bytes.
std::uint32_t layoutSumOf(std::span<const int> fieldLengths) {
  std::string lengths;
  for (int length : fieldLengths) putNumber(lengths, static_cast<std::uint64_t>(length), 4);
  return checksumOf(lengths);
}

std::string stampBytes(std::string_view name, const CheckStamp& stamp) {
  std::string out(kMark);
  putNumber(out, name.size(), 1);
  out += name;
  putNumber(out, stamp.layoutSum, 4);
  for (const FileIdentity* file : {&stamp.layout, &stamp.index, &stamp.data})
    putIdentity(out, *file);
  putNumber(out, stamp.slotCount, 4);
  putNumber(out, stamp.firstFreeSlot, 4);
  // The checksum is taken before putNumber appends it, so it covers the mark and the name too, but
  // not itself.
  putNumber(out, checksumOf(out), 4);
  return out;
}

std::optional<CheckStamp> stampOfBytes(std::string_view name, std::string_view bytes) {
  const std::size_t namePlace = kMark.size() + 1;
  const std::size_t length =
      namePlace + name.size() + 4 + 3 * kIdentityBytes + kDerivedBytes + kChecksumBytes;
  // The length is compared first, which keeps the later looks into `bytes` in range. For STOCK it
  // is 9 + 5 + 4 + 120 + 8 + 4 = 150.
  if (bytes.size() != length || !bytes.starts_with(kMark) ||
      static_cast<unsigned char>(bytes[kMark.size()]) != name.size() ||
      bytes.substr(namePlace, name.size()) != name)
    return std::nullopt;
  FieldReader reader(bytes.substr(namePlace + name.size()));
  CheckStamp stamp;
  stamp.layoutSum = static_cast<std::uint32_t>(reader.number(4));
  stamp.layout = readIdentity(reader);
  stamp.index = readIdentity(reader);
  stamp.data = readIdentity(reader);
  stamp.slotCount = static_cast<std::uint32_t>(reader.number(4));
  stamp.firstFreeSlot = static_cast<std::uint32_t>(reader.number(4));
  if (reader.number(4) != checksumOf(bytes.substr(0, length - kChecksumBytes))) return std::nullopt;
  return stamp;
}

std::filesystem::path stampPath(const Disk& disk, std::string_view baseName) {
  return disk.hiddenPath(baseName, kSuffix);
}

std::optional<CheckStamp> readStamp(const Disk& disk, std::string_view baseName) {
  const std::filesystem::path path = stampPath(disk, baseName);
  try {
    // The rule of a journal's owner: another user's stamp is none.
    if (disk.typeOf(path) != EntryType::Regular ||
        !disk.strangeJournalFault(path, baseName).empty())
      return std::nullopt;
    const RandomAccessFile file(disk, path, path.string(), RandomAccessFile::Mode::ReadOnly);
    // The one byte more shows a file that is too long: cut at 153 bytes, it could pass for a whole
    // stamp of an 8-letter name.
    return stampOfBytes(storedNameOf(baseName), file.readAt(0, kLargestStamp + 1));
  } catch (const Failure&) {
    return std::nullopt;
  }
}

bool writeStamp(const Disk& disk, std::string_view baseName, const CheckStamp& stamp) {
  const std::filesystem::path path = stampPath(disk, baseName);
  try {
    // A name that is no regular file is never written through.
    const EntryType type = disk.typeOf(path);
    if (type != EntryType::Missing && type != EntryType::Regular) return false;
    const std::string bytes = stampBytes(storedNameOf(baseName), stamp);
    RandomAccessFile file(disk, path, path.string(), RandomAccessFile::Mode::Create);
    file.writeAt(0, bytes);
    // Cuts off what a longer old file leaves behind the new bytes, since stampOfBytes refuses any
    // other length.
    file.truncateTo(bytes.size());
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace kartei
