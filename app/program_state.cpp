#include "app/program_state.h"

namespace kartei {

bool ProgramState::isNumericField(int f) const {
  const std::string& name = fieldNames[static_cast<std::size_t>(f)];
  return !name.empty() && name.back() == '#';
}

int ProgramState::fieldNamed(std::string_view name) const {
  for (int f = 1; f <= fieldCount; ++f)
    if (fieldNames[static_cast<std::size_t>(f)] == name) return f;
  return 0;
}

void ProgramState::lockDatabase() {
  if (!databaseLock) databaseLock.emplace(platform.disk.lockDatabase(baseName));
}

void ProgramState::closeAllFiles() {
  indexFile.reset();
  dataFile.reset();
  if (journal) journal->close();
  journal.reset();
}

}  // namespace kartei
