#include "app/start_up.h"

#include <array>
#include <string_view>

#include "app/command_menu.h"
#include "app/database.h"
#include "app/hand_off.h"
#include "app/printer_control.h"

namespace kartei {
namespace {

constexpr std::string_view kBannerEnd = "/*";

// The banner, ended by the marker line. The logo is drawn with the
// double-line frame (201, 205, 187, 186, 200, 188) and the shade block (177)
// of the PC character set.
// clang-format off
constexpr std::array<std::string_view, 22> kBanner = {
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
    "\xBA\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xBA",
    "\xBA\xB1\xB1                       \xB1\xB1\xBA",
    "\xBA\xB1\xB1   K  A  R  T  E  I    \xB1\xB1\xBA",
    "\xBA\xB1\xB1                       \xB1\xB1\xBA",
    "\xBA\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xBA",
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
    "",
    "kartei  version " KARTEI_VERSION,
    "A flat-file database manager",
    "",
    "Define a database, then add,",
    "find, list and print records.",
    "",
    "To leave, answer END (or F10)",
    "at the menu, then Y and Enter.",
    "",
    "Released under the MIT licence;",
    "it comes with no warranty.",
    "Share it and change it freely.",
    "",
    kBannerEnd,
};
// clang-format on

// The screen as PRT.CTL sets it, and what CHAIN.EZ hands over: both files
// of the current directory, which one reading of its names answers.
HandOff readStartFiles(ProgramState& state) {
  const Disk::ListingHold held = state.platform.disk.holdListing();
  state.screenWidth = 80;
  readPrinterControl(state);
  state.halfWidth = state.screenWidth / 2;
  state.screen.setColour(kNormalColour);
  state.screen.setWidth(state.screenWidth);
  return takeHandOff(state.platform.disk, state.databaseLock);
}

}  // namespace

void showBanner(ProgramState& state) {
  for (std::string_view line : kBanner) {
    if (line == kBannerEnd) break;
    // The 28 characters of "A flat-file database manager" start at column 40 - 14 = 26 on an
    // 80-column screen and at 20 - 14 = 6 on a 40-column one.
    state.screen.moveTo(state.screen.row(), state.halfWidth - static_cast<int>(line.size()) / 2);
    state.screen.putText(line);
    state.screen.lineEnd();
  }
}

void startUp(ProgramState& state) {
  state.screen.clear();
  const HandOff handOff = readStartFiles(state);
  if (handOff.number < 0) {
    state.baseName = handOff.baseName;
    openDatabase(state);
  } else {
    showBanner(state);
    chooseDatabase(state);
  }
}

void runProgram(ProgramState& state) {
  startUp(state);
  while (!state.ended) commandMenu(state);
}

}  // namespace kartei
