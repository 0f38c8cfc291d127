// Dialogue tests on the program's state (app/program_state.h), the state
// that the layers over the console share: a layout given in the test, and
// dialogues that run until they return, the keys run out or the END
// command ends the program.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "tests/console/dialogue.h"

namespace kartei::testing {

struct TestField {
  std::string name;
  int length;
};
using TestLayout = std::vector<TestField>;

class ProgramStateTest : public VirtualPlatformTest {
 protected:
  explicit ProgramStateTest(DiskKind kind = DiskKind::InMemory) : VirtualPlatformTest(kind) {
    restart();
  }

  ProgramState& state() { return static_cast<ProgramState&>(console()); }
  const ProgramState& state() const { return static_cast<const ProgramState&>(console()); }
  // Runs `dialogue` on the program state until it returns or the keys run out.
  Ending run(const std::function<void(ProgramState&)>& dialogue);
  // Sets the layout alone (no files), for tests of single operations.
  void setLayout(const TestLayout& fields);

 private:
  std::unique_ptr<Console> freshState(Platform& platform) override {
    return std::make_unique<ProgramState>(platform);
  }
  void closeFiles() override { state().closeAllFiles(); }
};

}  // namespace kartei::testing
