#include "app/hand_off.h"

#include <vector>

#include "console/text_file.h"
#include "platform/files/database_files.h"
#include "platform/ground/ascii.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr int kDatabaseSorted = -1;

// The hand-off is read by the next program at once. It need not outlast a
// power cut: a start that finds it missing, empty or cut short starts as
// usual, and one that finds it whole finds a database whose every write was
// flushed (the new index included) before it was written.
void writeHandOffLine(const Disk& disk, const std::vector<CommaItem>& items) {
  TextFileWriter file(disk, std::string(kHandOffFile));
  writeCommaLine(file, items);
  file.close(Durability::ForThisBoot);
}

}  // namespace

void writeSortRequest(const Disk& disk, const SortRequest& request) {
  writeHandOffLine(disk, {request.baseName, request.recordLength, request.indexEntryLength,
                          request.screenWidth});
}

SortRequest readSortRequest(const Disk& disk) {
  TextFileReader file(disk, kHandOffFile);
  SortRequest request;
  request.baseName = file.readText();
  if (!isBaseName(request.baseName))
    failWithDetail(FailureKind::BadFileName, std::string(kHandOffFile) + " names \"" +
                                                 request.baseName +
                                                 "\", not a database such as C:STOCK");
  request.recordLength = file.readInteger();
  request.indexEntryLength = file.readInteger();
  request.screenWidth = file.readInteger();
  return request;
}

void writeHandBack(const Disk& disk, const std::string& baseName) {
  writeHandOffLine(disk, {baseName, kDatabaseSorted});
}

namespace {

// What CHAIN.EZ holds, as far as it can be read; nothing when it is missing
// or its first item cannot be read.
std::optional<HandOff> readHandOff(const Disk& disk) {
  std::optional<HandOff> handOff;
  try {
    // Missing is the usual case: looked for first, no failure is raised for it.
    if (!disk.exists(kHandOffFile)) return handOff;
    TextFileReader file(disk, kHandOffFile);
    handOff.emplace().baseName = file.readText();
    handOff->number = file.readInteger();
  } catch (const Failure& failure) {
    // A missing, unreadable or incomplete hand-off means what was read so far.
    if (!isMissingOrUnreadable(failure)) throw;
  }
  return handOff;
}

void deleteHandOff(const Disk& disk) {
  try {
    disk.remove(kHandOffFile);
  } catch (const Failure&) {
    // A failed deletion: the hand-off goes on with what was read.
  }
}

}  // namespace

HandOff takeHandOff(Disk& disk, std::optional<DatabaseLock>& lock) {
  std::optional<HandOff> handOff = readHandOff(disk);
  if (!handOff || handOff->baseName.empty()) return HandOff{};  // an unreadable file stays
  if (!isBaseName(handOff->baseName)) {
    deleteHandOff(disk);
    return HandOff{};
  }
  // No run can hold the lock of a database without a data file.
  const bool hasData = disk.exists(databaseFileName(handOff->baseName, DatabaseFile::data));
  std::optional<DatabaseLock> taken =
      hasData ? disk.tryLockDatabase(handOff->baseName) : std::nullopt;
  if (hasData && !taken) {
    // Another run is in the middle of a SOR of this database.
    if (handOff->number < 0) disk.lockDatabase(handOff->baseName);  // raises "Database in use"
    return HandOff{};
  }
  deleteHandOff(disk);
  if (handOff->number < 0) lock = std::move(taken);
  return *handOff;
}

bool isBaseName(std::string_view name) {
  if (name.size() < 3 || name.size() > 10 || name[1] != ':') return false;
  if (name[0] < 'A' || name[0] > 'D') return false;
  for (char c : name.substr(2)) {
    if (!isAsciiLetterOrDigit(c)) return false;
  }
  return true;
}

}  // namespace kartei
