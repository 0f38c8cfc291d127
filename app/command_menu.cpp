/*
 * Draws the command menu and runs the command whose word is typed, working from a single table
 * that also supplies the text for the function keys. Each handler gets the same program state, and
 * the two defined here close all files before they give up control: one leaves a request on disk
 * and starts the sort program, the other marks the state ended.
 */
#include "app/command_menu.h"

#include <array>
#include <string>
#include <string_view>

#include "app/hand_off.h"
#include "app/layout_commands.h"
#include "console/line_editor.h"
#include "records/record_commands.h"
#include "reports/list_command.h"
#include "search/find_command.h"

namespace kartei {
namespace {

struct Command {
  std::string_view word;
  int functionKey;  // F1 to F10, which types the word and Enter
  std::string_view menuLine;
  void (*run)(ProgramState&);
};

// The commands in the order the answer is compared with them.
constexpr std::array<Command, 10> kCommands = {{
    {"ADD", 1, "(F1)  ADD a record", addCommand},
    {"MOD", 2, "(F2)  MODify  a record", modifyCommand},
    {"DEL", 3, "(F3)  DELete  a record", deleteCommand},
    {"DIS", 4, "(F4)  DISplay a record", displayCommand},
    {"FIN", 5, "(F5)  FINd a record", findCommand},
    {"LIS", 6, "(F6)  LISt the records", listCommand},
    {"SOR", 7, "(F7)  SORt the index", sortCommand},
    {"LAY", 8, "(F8)  see the record LAYout", layoutCommand},
    {"NAM", 9, "(F9)  alter a Field NAMe", renameCommand},
    {"END", 10, "(F10) END", endCommand},
}};

constexpr int kFirstMenuRow = 5;
constexpr std::string_view kSortProgram = "ixorder";

}  // namespace

void programCommandKeys(ProgramState& state) {
  // Keys are counted from 0 in the call: ADD, with functionKey 1, goes in as key 0 with "ADD\r".
  for (const Command& command : kCommands)
    state.programFunctionKey(command.functionKey - 1, std::string(command.word) + "\r");
}

void commandMenu(ProgramState& state) {
  state.screen.clear();
  // Drops the drive letter and colon, so C:STOCK shows as STOCK; baseName must already hold both.
  state.screen.putText("FILE:" + state.baseName.substr(2));
  state.screen.lineEnd();
  int row = kFirstMenuRow;
  for (const Command& command : kCommands) {
    state.screen.moveTo(row++, state.halfWidth - 15);
    state.screen.putText(command.menuLine);
  }
  // Upper case and exactly three letters match the form of the table's words, which the plain
  // comparison below relies on.
  setInputRule(state, "AYay", exactly(3), Case::upper);
  std::string answer = askQuestion(state, "Your Command:");
  for (const Command& command : kCommands) {
    if (answer == command.word) {
      command.run(state);
      return;
    }
  }
  state.screen.beep();
}

void sortCommand(ProgramState& state) {
  state.closeAllFiles();
  writeSortRequest(state.platform.disk,
                   {state.baseName, state.recordLength, state.indexEntryLength, state.screenWidth});
  // The lock goes along with the start, so the database stays held while the sort works on the
  // closed files.
  state.platform.starter.start(std::string(kSortProgram), state.databaseLock);
}

void endCommand(ProgramState& state) {
  if (askYesNo(state, "Quit?") == "N") return;
  state.closeAllFiles();
  state.screen.lineEnd();
  state.ended = true;
}

}  // namespace kartei
