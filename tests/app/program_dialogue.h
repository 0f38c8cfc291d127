// Dialogue tests of the whole program on the virtual platform: its start-up
// and menu run on a program state, over files that a test writes.
#pragma once

#include <string>

#include "tests/records/state_dialogue.h"

namespace kartei::testing {

class DialogueTest : public ProgramStateTest {
 protected:
  explicit DialogueTest(DiskKind kind = DiskKind::InMemory) : ProgramStateTest(kind) {}

  // Runs the whole program (start-up and menu).
  Ending runProgram();
  // Writes the files of C:STOCK with no record: its layout and an empty index.
  void writeEmptyStock();
};

// Zeros after `bytes` up to a multiple of 128.
std::string filledToBlocks(std::string bytes);
// The bytes of a text file as written whole: `text`, the byte 26, zeros to 128.
std::string textFileBytes(const std::string& text);

}  // namespace kartei::testing
