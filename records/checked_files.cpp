#include "records/checked_files.h"

#include <algorithm>
#include <span>

#include "platform/files/database_files.h"
#include "platform/files/sealed_fields.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

// The identity of one of the database's files; false when it cannot be told.
bool identify(const ProgramState& state, DatabaseFile file, FileIdentity& identity, bool& settled) {
  bool fileSettled = false;
  if (state.platform.disk.identify(databaseFileName(state.baseName, file), identity,
                                   fileSettled) != 0)
    return false;
  settled = settled && fileSettled;
  return true;
}

// A count that a sound index can have: four digits number its entries, and
// no free entry lies past them.
bool derivesSoundSlots(const CheckStamp& stamp) {
  return stamp.slotCount <= static_cast<std::uint32_t>(kMaxSlots) &&
         stamp.firstFreeSlot <= stamp.slotCount;
}

constexpr std::string_view kHexDigits = "0123456789abcdef";

std::string hexOf(std::string_view bytes) {
  std::string hex;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    hex += kHexDigits[value >> 4];
    hex += kHexDigits[value & 0xF];
  }
  return hex;
}

// The bytes of `hex`; none for a text that is no whole bytes of lower-case digits.
std::optional<std::string> bytesOfHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::size_t high = kHexDigits.find(hex[i]);
    const std::size_t low = kHexDigits.find(hex[i + 1]);
    if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
    bytes += static_cast<char>(high << 4 | low);
  }
  return bytes;
}

// The run's counts as a stamp keeps them: an ADD that found no free entry
// leaves the search to begin past the last slot, and no free entry lies
// below either.
void putSlots(const ProgramState& state, CheckStamp& stamp) {
  stamp.slotCount = static_cast<std::uint32_t>(state.slotCount);
  stamp.firstFreeSlot = static_cast<std::uint32_t>(std::min(state.firstFreeSlot, state.slotCount));
}

// The counts that `stamp` kept, taken back by the run.
void takeSlots(ProgramState& state, const CheckStamp& stamp) {
  state.slotCount = static_cast<int>(stamp.slotCount);
  state.firstFreeSlot = static_cast<int>(stamp.firstFreeSlot);
}

}  // namespace

std::string noteOfFiles(const ProgramState& state) {
  std::optional<FilesNow> now = filesNow(state);
  if (!now) return {};
  putSlots(state, now->stamp);
  return hexOf(stampBytes(storedNameOf(state.baseName), now->stamp));
}

bool takeHandedSlots(ProgramState& state, const std::optional<FilesNow>& now) {
  if (!now || !state.databaseLock || !state.databaseLock->wasHandedOn()) return false;
  const std::optional<std::string> bytes = bytesOfHex(state.databaseLock->handedNote());
  if (!bytes) return false;
  const std::optional<CheckStamp> handed = stampOfBytes(storedNameOf(state.baseName), *bytes);
  if (!handed || !handed->sameFiles(now->stamp) || !derivesSoundSlots(*handed)) return false;
  takeSlots(state, *handed);
  return true;
}

std::optional<FilesNow> filesNow(const ProgramState& state) {
  FilesNow now;
  now.stamp.layoutSum = layoutSumOf(state.layoutLengths());
  now.settled = true;
  try {
    if (identify(state, DatabaseFile::layout, now.stamp.layout, now.settled) &&
        identify(state, DatabaseFile::index, now.stamp.index, now.settled) &&
        identify(state, DatabaseFile::data, now.stamp.data, now.settled))
      return now;
  } catch (const Failure&) {
    // A name that cannot be looked up is a file that cannot be told.
  }
  return std::nullopt;
}

bool stampDescribes(ProgramState& state, const std::optional<FilesNow>& now) {
  state.stampOnDisk = readStamp(state.platform.disk, state.baseName);
  return now && state.stampOnDisk && state.stampOnDisk->sameFiles(now->stamp) &&
         derivesSoundSlots(*state.stampOnDisk);
}

void takeStampedSlots(ProgramState& state) { takeSlots(state, *state.stampOnDisk); }

void noteSoundFiles(ProgramState& state, const std::optional<FilesNow>& now) {
  state.soundFiles.reset();
  if (now) state.soundFiles = now->stamp;
}

void forgetCheckStamp(ProgramState& state) {
  if (!state.stampOnDisk) return;
  state.platform.disk.removeHidden(stampPath(state.platform.disk, state.baseName));
  state.stampOnDisk.reset();
}

void leaveCheckStamp(ProgramState& state) {
  // Files still as the stamp on the disk describes them need no other;
  // files that have changed since no longer match it either way. A
  // database that may only be read gets no new file beside it either.
  if (!state.soundFiles || (state.stampOnDisk && state.stampOnDisk->sameFiles(*state.soundFiles)) ||
      !state.dataFile || !state.indexFile || !state.dataFile->writable())
    return;
  std::optional<FilesNow> now = filesNow(state);
  if (!now || !now->settled || !now->stamp.sameFiles(*state.soundFiles)) return;
  putSlots(state, now->stamp);
  try {
    state.dataFile->flush();
    state.indexFile->flush();
  } catch (const Failure&) {
    return;  // bytes that are not durable are not stamped
  }
  if (writeStamp(state.platform.disk, state.baseName, now->stamp)) state.stampOnDisk = now->stamp;
}

}  // namespace kartei
