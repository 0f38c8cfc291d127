#include "app/program_state.h"

namespace kartei {

bool ProgramState::isNumericField(int f) const {
  const std::string& name = fieldNames[static_cast<std::size_t>(f)];
  return !name.empty() && name.back() == '#';
}

void ProgramState::closeAllFiles() {
  indexFile.reset();
  dataFile.reset();
}

}  // namespace kartei
