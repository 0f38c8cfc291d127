// CHAIN.EZ, the hand-off file between kartei and the sort program ixorder:
// one comma line, the base name in quotes and three integers, e.g.
//   "C:STOCK",45,12,80 CR LF 26   (baseName, recordLength, indexEntryLength, screenWidth)
// ixorder hands back the base name and a negative number, which makes the
// next start reopen that database at once.
#pragma once

#include <string>
#include <string_view>

#include "platform/disk.h"

namespace kartei {

inline constexpr std::string_view kHandOffFile = "CHAIN.EZ";

struct HandOff {
  std::string baseName;
  int number = 0;  // negative: reopen baseName at once
};

// Writes CHAIN.EZ (replacing it) with the base name and the integers.
void writeHandOff(const Disk& disk, const std::string& baseName, int recordLength,
                  int indexEntryLength, int screenWidth);

// Reads the base name and the first number of CHAIN.EZ and deletes the
// file. Any failure stops the reading with what was read so far (an
// unreadable file stays). A base name that is not a drive A to D, a colon and
// 1 to 8 letters or digits would choose a path: it counts as a normal start.
HandOff takeHandOff(const Disk& disk);

// True for "C:STOCK": a drive letter A to D, a colon and 1 to 8 letters or digits.
bool isBaseName(std::string_view name);

}  // namespace kartei
