// The check stamp of a database: a small hidden file beside it that says
// which files a run last held sound (checked whole at an opening, or
// written by its own commands after that) and the state of each, as the
// kernel keeps it (FileIdentity: device, inode, size, modification and
// change time). An opening that finds its files exactly so trusts that
// check and does not read every data record again; anything else (no
// stamp, one of another user, one cut short or failing its checksum, any
// field different, a journal found) is a full check, after which the
// opening writes a new stamp.
//
// A change time moves with every change of a file's bytes, length, owner
// or rights, and no call can set it: same bytes in the same place, or a
// time set back with touch, still move it. The stamp is written only for
// files whose change time lies before the clock's present tick
// (FileSystem::identify, settled), so a change in the same tick cannot
// hide, and only where the file system keeps change times itself.
//
// The stamp of C:STOCK is the hidden file ".STOCK.checked" beside
// STOCK.DTA, of the same rules as its journal (platform/files/journal.h):
// no DOS name, so listings never show it; read only when it is a regular
// file of the user or of the owner of the database's .DTA. It is written
// in place without a flush: one cut short or lost in a power cut only
// means a full check.
//
// Its bytes, integers unsigned and little-endian:
//   "KARTEIS1"                    8 bytes, the mark and the version
//   name length N, name           1 + N bytes: the database's name without
//                                 its drive, in capitals ("STOCK")
//   layout sum                    4 bytes: what the layout gave the check
//                                 (layoutSumOf its field lengths)
//   3 times, for the .HDR, the    5 x 8 bytes: device, inode, size, then
//   .INX and the .DTA:            the modification and the change time in
//                                 nanoseconds since 1970
//   slot count, first free slot   4 + 4 bytes: what the check derived from
//                                 the index, which an opening that trusts
//                                 the stamp takes without reading it
//   CRC-32 of every byte before   4 bytes (the polynomial of zlib and PNG)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/disk.h"
#include "platform/files/file_system.h"

namespace kartei {

// What a check held sound: its layout and the three files; and what it
// derived from them.
struct CheckStamp {
  std::uint32_t layoutSum = 0;
  FileIdentity layout;
  FileIdentity index;
  FileIdentity data;
  std::uint32_t slotCount = 0;
  std::uint32_t firstFreeSlot = 0;
  bool operator==(const CheckStamp&) const = default;
  // True when `other` describes the same layout and files, whatever it derived.
  bool sameFiles(const CheckStamp& other) const {
    return layoutSum == other.layoutSum && layout == other.layout && index == other.index &&
           data == other.data;
  }
};

// The layout sum of a layout of fields of these lengths, in order.
std::uint32_t layoutSumOf(std::span<const int> fieldLengths);

// The stamp's bytes for the database named `name` ("STOCK").
std::string stampBytes(std::string_view name, const CheckStamp& stamp);
// The stamp that `bytes` hold for the database `name`; nothing for bytes
// of any other length, mark, name or checksum.
std::optional<CheckStamp> stampOfBytes(std::string_view name, std::string_view bytes);

// The hidden file of the stamp of the database `baseName` ("C:STOCK").
std::filesystem::path stampPath(const Disk& disk, std::string_view baseName);

// The stamp on the disk; nothing when there is none of ours that is whole.
// Nothing here fails: a stamp that cannot be read is none.
std::optional<CheckStamp> readStamp(const Disk& disk, std::string_view baseName);
// Writes the stamp in place; false, and no failure, when it cannot be
// written (a directory that allows no writing, another user's stamp).
bool writeStamp(const Disk& disk, std::string_view baseName, const CheckStamp& stamp);

}  // namespace kartei
