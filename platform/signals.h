// Signals that end the program or change the terminal. The handlers only
// note that the signal came; the terminal and the headless keyboard look at
// the notes between keys, so the program ends through the failure report
// ("Break") with its files closed and the terminal restored.
#pragma once

#include <poll.h>

#include <chrono>
#include <span>

namespace kartei {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (the Break) and for
// SIGWINCH (the terminal's size changed), and ignores SIGPIPE. Safe to call
// more than once. The handlers do not restart interrupted system calls, so a
// wait for input ends at once when one of these signals comes.
void installSignalHandlers();

// From the first call on, for the whole run, a write to a pipe whose reader
// has gone fails with EPIPE instead of ending the program.
void ignoreBrokenPipes();

// For a child between fork and exec: SIGPIPE back to its default, so that
// the command started gets the usual end of a broken pipe. Async-signal-safe.
void restoreBrokenPipesForChild();

// Waits until one of `descriptors` is ready (true) or `deadline` passes
// (false). A Break that came before the wait or comes during it ends the
// wait at once as the failure "Break"; other signals do not end it.
bool waitUnlessBreak(std::span<pollfd> descriptors, std::chrono::steady_clock::time_point deadline);

// True once SIGINT, SIGTERM or SIGHUP has arrived.
bool breakRequested();

// True when the terminal's size has changed since the last call.
bool takeResize();

}  // namespace kartei
