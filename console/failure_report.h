// The end of the program through a failure that nothing handled.
#pragma once

#include "console/console.h"
#include "platform/ground/failure.h"

namespace kartei {

// Writes a screen line end, the failure's message, " in line " and the
// source line where it was raised, then two screen line ends. The caller
// has closed the files (by unwinding to here) and ends the program.
void reportFailure(Console& console, const Failure& failure);

}  // namespace kartei
