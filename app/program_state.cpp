/*
 * Keeps the layout's field table and takes and releases what an open database holds.
 */
#include "app/program_state.h"

#include <utility>

#include "records/checked_files.h"

namespace kartei {

void ProgramState::setField(int f, std::string name, int length) {
  fieldNames[at(f)] = std::move(name);
  fieldLengths[at(f)] = length;
}

int ProgramState::fieldNamed(std::string_view name) const {
  for (int f = 1; f <= fieldCount; ++f)
    if (fieldName(f) == name) return f;
  return 0;
}

void ProgramState::lockDatabase() {
  // Asked again, the disk would meet the lock this run already holds.
  if (!databaseLock) databaseLock.emplace(platform.disk.lockDatabase(baseName));
}

void ProgramState::closeAllFiles() {
  // Comes before the resets, which drop the soundFiles and files it concerns.
  leaveCheckStamp(*this);
  soundFiles.reset();
  stampOnDisk.reset();
  indexFile.reset();
  dataFile.reset();
  if (journal) journal->close();
  journal.reset();
}

}  // namespace kartei
