/*
 * Shows a failure on a fresh screen row, whatever the column was, with an empty row below it.
 */
#include "console/failure_report.h"

#include <string>

namespace kartei {

void reportFailure(Console& console, const Failure& failure) {
  Screen& screen = console.screen;
  screen.lineEnd();
  screen.putText(std::string(failure.what()) + " in line " + std::to_string(failure.line()));
  screen.lineEnd();
  screen.lineEnd();
}

}  // namespace kartei
