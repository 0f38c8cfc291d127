// Signals that end the program or change the terminal. The handlers only
// note that the signal came; the terminal and the headless keyboard look at
// the notes between keys, so the program ends through the failure report
// ("Break") with its files closed and the terminal restored, and a stop
// asked for (SIGTSTP, or the suspend character typed) is made by the
// terminal once it has restored itself. The signals that report a fault of
// the program itself cannot wait for that: they restore the terminal in the
// handler and end the program at once, as they would have without it.
#pragma once

#include <poll.h>

#include <chrono>
#include <functional>
#include <span>

namespace kartei {

// Installs the handlers of the Break and of SIGWINCH (the terminal's size
// changed), and ignores SIGPIPE and SIGXFSZ: a write past the file size
// limit (ulimit -f) fails with EFBIG, which ends the program through the
// failure report. The Break is every other signal sent to end the program,
// which would end it at once without a handler: SIGINT, SIGTERM and SIGHUP,
// and SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
// SIGSTKFLT, SIGXCPU and the real-time signals alike. Safe to call more than
// once. The handlers do not restart interrupted system calls, so a wait for
// input ends at once when one of these signals comes.
void installSignalHandlers();

// From the first call on, for the whole run, a write to a pipe whose reader
// has gone fails with EPIPE instead of ending the program.
void ignoreBrokenPipes();

// For a child between fork and exec: SIGPIPE and SIGXFSZ back to their
// defaults, so that the command started gets the usual end of a broken pipe
// or of a file grown past the limit. Async-signal-safe.
void restoreSignalsForChild();

// A terminal in raw mode, where Ctrl-C is a key rather than a signal: `fd`
// is its input, `breakTyped` takes what is there without waiting, keeps the
// keys for later and says whether Ctrl-C was among them, and `showScreen`
// makes a stop asked for, takes a continued terminal back, and draws what
// the terminal still owes the user (it raises nothing). From then on until
// unwatchTerminal, the waits below first bring the screen up to date and
// watch the terminal's input, so that Ctrl-C ends them as the Break
// signals do and Ctrl-Z stops the program in the middle of them.
void watchTerminal(int fd, std::function<bool()> breakTyped, std::function<void()> showScreen);
void unwatchTerminal();

// The clock of the waits: steady, and standing still while the program is
// stopped (Ctrl-Z), so that no deadline of a wait, nor of a loop of waits
// toward one deadline, counts the time stopped.
struct WaitClock {
  using duration = std::chrono::steady_clock::duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<WaitClock>;
  static constexpr bool is_steady = true;
  static time_point now();
};

// Waits until one of `descriptors` is ready (true) or `deadline` passes
// (false). A Break that came before the wait or comes during it ends the
// wait at once as the failure "Break"; other signals do not end it.
bool waitUnlessBreak(std::span<pollfd> descriptors, WaitClock::time_point deadline);

// True once a signal of the Break has arrived.
bool breakRequested();

// From a call with a function on, a signal that reports a fault of the
// program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) first calls `restoreTerminal`, which must be async-signal-safe,
// and then ends the program as it would have without the handler: by the
// signal's default action (a core dump), or through the handler that was
// there before (a sanitizer's report). A call with nullptr puts those
// handlers back.
void restoreTerminalOnFault(void (*restoreTerminal)());

// True when the terminal's size has changed since the last call.
bool takeResize();

// Job control, for the real terminal only (headless mode keeps the
// defaults): from installJobControl until uninstallJobControl, SIGTSTP and
// SIGCONT are noted rather than acted on.
void installJobControl();
void uninstallJobControl();
// Notes a stop asked for, as SIGTSTP does: for the terminal's suspend
// character, which the terminal in raw mode reads as a byte.
void requestStop();
// True when a stop has been asked for since the last call.
bool takeStopRequest();
// True when the program was continued (SIGCONT) since the last call.
bool takeContinued();
// Stops the whole job, as the suspend character does on a terminal in its
// usual mode, and returns once it is continued. The terminal must have been
// restored first. The WaitClock does not count the time stopped.
void stopUntilContinued();

}  // namespace kartei
