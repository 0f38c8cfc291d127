/*
 * Runs the whole program on the test's state and makes the files it reads, padded to blocks of 128
 * bytes.
 */
#include "tests/app/program_dialogue.h"

#include "app/start_up.h"
#include "tests/app/stock_keys.h"

namespace kartei::testing {

Ending DialogueTest::runProgram() {
  return run([](ProgramState& state) { kartei::runProgram(state); });
}

void DialogueTest::writeEmptyStock() {
  writeFile("STOCK.HDR", textFileBytes(kStockLayout));
  writeFile("STOCK.INX", textFileBytes("\\\r\n"));
}

std::string filledToBlocks(std::string bytes) {
  // Rounds up: 1 byte becomes 128, 128 stay, 129 become 256.
  bytes.resize((bytes.size() + 127) / 128 * 128, '\0');
  return bytes;
}

std::string textFileBytes(const std::string& text) { return filledToBlocks(text + '\x1a'); }

}  // namespace kartei::testing
