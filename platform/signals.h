// Ctrl-C, SIGINT, SIGTERM and SIGHUP end the program as the failure "Break".
// The handlers only note the signal; the keyboard raises the failure.
#pragma once

namespace kartei {

void installBreakHandlers();
bool breakRequested();

}  // namespace kartei
