// Signals that end the program or change the terminal. The handlers only
// note that the signal came; the terminal and the headless keyboard look at
// the notes between keys, so the program ends through the failure report
// ("Break") with its files closed and the terminal restored.
#pragma once

namespace kartei {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (the Break) and for
// SIGWINCH (the terminal's size changed). Safe to call more than once.
// The handlers do not restart interrupted system calls, so a wait for input
// ends at once when one of these signals comes.
void installSignalHandlers();

// True once SIGINT, SIGTERM or SIGHUP has arrived.
bool breakRequested();

// True when the terminal's size has changed since the last call.
bool takeResize();

}  // namespace kartei
