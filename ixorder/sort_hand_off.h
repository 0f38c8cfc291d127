// ixorder's side of CHAIN.EZ (the format is described in app/hand_off.h).
// kartei's SOR command hands over
//   "C:STOCK",45,12,80 CR LF 26   (baseName, recordLength, indexEntryLength, screenWidth)
// and ixorder hands back
//   "C:STOCK",-1 CR LF 26
// which makes kartei reopen the database at once.
#pragma once

#include <string>

#include "platform/disk.h"

namespace kartei {

struct SortRequest {
  std::string baseName;
  int recordLength = 0;
  int indexEntryLength = 0;
  int screenWidth = 0;
};

// Reads the four items of CHAIN.EZ and leaves the file in place. Without the
// file "File not found"; with an item missing "Input past end"; a base name
// that is not a drive A to D, a colon and 1 to 8 letters or digits is
// refused as "Bad file name", since it would choose a path of its own.
SortRequest readSortRequest(const Disk& disk);

// Writes CHAIN.EZ (replacing it when complete) with the base name and -1.
void writeHandBack(const Disk& disk, const std::string& baseName);

}  // namespace kartei
