// CHAIN.EZ, the hand-off file between kartei and the sort program ixorder,
// a text file of one comma line. SOR hands over the base name in quotes and
// three integers:
//   "C:STOCK",45,12,80 CR LF 26   (baseName, recordLength, indexEntryLength, screenWidth)
// and ixorder hands back the base name and a negative number:
//   "C:STOCK",-1 CR LF 26
// which makes the next start of kartei reopen that database at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/disk.h"

namespace kartei {

inline constexpr std::string_view kHandOffFile = "CHAIN.EZ";

// What SOR hands to the sort program.
struct SortRequest {
  std::string baseName;
  int recordLength = 0;
  int indexEntryLength = 0;
  int screenWidth = 0;
};

// What a start of kartei finds.
struct HandOff {
  std::string baseName;
  int number = 0;  // negative: reopen baseName at once
};

// Writes CHAIN.EZ (replacing it when complete) with the four items.
void writeSortRequest(const Disk& disk, const SortRequest& request);

// Reads the four items of CHAIN.EZ and leaves the file in place. Without the
// file "File not found"; with an item missing "Input past end"; a base name
// that isBaseName refuses is "Bad file name", since it would choose a path.
SortRequest readSortRequest(const Disk& disk);

// Writes CHAIN.EZ (replacing it when complete) with the base name and -1.
void writeHandBack(const Disk& disk, const std::string& baseName);

// Reads the base name and the first number of CHAIN.EZ and deletes the
// file. A missing or unreadable file, or a failed deletion, stops the taking
// with what was read so far (an unreadable file stays); every other failure
// of the disk goes on. A base name that isBaseName refuses counts as a
// normal start.
//
// The file belongs to the run that holds the lock of the database it names
// while a SOR is under way: then it stays, and the start is a normal one,
// or, when its number says the sort has finished, the failure "Database in
// use". Otherwise, for a negative number, the lock is taken into `lock`
// before the file is deleted, so the database passes from the sort program
// to this run with no moment in which a third run could take it.
HandOff takeHandOff(Disk& disk, std::optional<DatabaseLock>& lock);

// True for "C:STOCK": a drive letter A to D, a colon and 1 to 8 letters or digits.
bool isBaseName(std::string_view name);

}  // namespace kartei
