#include "platform/ground/signals.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ground/failure.h"

namespace kartei {
namespace {

volatile sig_atomic_t breakSignalled = 0;
volatile sig_atomic_t resizeSignalled = 0;
volatile sig_atomic_t stopSignalled = 0;
volatile sig_atomic_t continueSignalled = 0;

extern "C" void noteBreak(int) { breakSignalled = 1; }
extern "C" void noteResize(int) { resizeSignalled = 1; }
extern "C" void noteStop(int) { stopSignalled = 1; }
extern "C" void noteContinue(int) { continueSignalled = 1; }

// True, and the note cleared, when its signal came since the last look.
bool takeNote(volatile sig_atomic_t& note) {
  if (note == 0) return false;
  note = 0;
  return true;
}

// How long the program has been stopped, all told: the WaitClock leaves it out.
std::chrono::steady_clock::duration timeStopped{};

void install(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns with EINTR
  sigaction(signalNumber, &action, nullptr);
}

// Every signal that is sent to end the program (whose default action would
// end it at once) but those of the faults below and SIGXFSZ, which is
// ignored: each is a Break.
constexpr std::array kBreakSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                      SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
                                      SIGPWR,  SIGSTKFLT, SIGXCPU};

// The signals of the Break, the real-time ones included (their numbers are
// known only at run time).
sigset_t breakSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signalNumber : kBreakSignals) sigaddset(&signals, signalNumber);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
    sigaddset(&signals, signalNumber);
  return signals;
}

// The signals that report a fault of the program itself, and what they did
// before the terminal's handler took them.
constexpr std::array kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
std::array<struct sigaction, kFaultSignals.size()> actionsBeforeFault{};
void (*volatile terminalRestorer)() = nullptr;

void putBackFaultActions() {
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i)
    sigaction(kFaultSignals[i], &actionsBeforeFault[i], nullptr);
}

// True when the signal came from the instruction that faulted, which the
// return from the handler runs again: the fault comes again at once.
bool faultRepeats(int signalNumber, const siginfo_t& info) {
  if (info.si_code <= 0) return false;  // sent (kill, raise, abort)
  return signalNumber == SIGSEGV || signalNumber == SIGBUS || signalNumber == SIGFPE ||
         signalNumber == SIGILL;
}

extern "C" void endAfterFault(int signalNumber, siginfo_t* info, void*) {
  if (void (*restore)() = terminalRestorer) {
    terminalRestorer = nullptr;
    restore();
  }
  putBackFaultActions();
  // Held back until the handler returns, and then acted on as before.
  if (!faultRepeats(signalNumber, *info)) raise(signalNumber);
}

// The terminal where Ctrl-C is typed, while one is watched.
struct WatchedTerminal {
  int fd;
  std::function<bool()> breakTyped;
  std::function<void()> showScreen;
};
std::optional<WatchedTerminal> watched;

// Takes the terminal's input: true, and the Break noted, when Ctrl-C was in it.
bool takeTerminalInput() {
  if (!watched->breakTyped()) return false;
  breakSignalled = 1;
  return true;
}

// True when a stop or a continue waits to be made good.
bool jobControlPending() { return stopSignalled != 0 || continueSignalled != 0; }

// Polls `waits` until one is ready (true) or `deadline` passes (false),
// with the Break and job control signals held back from the look at the
// notes to the start of the wait, so that one coming in between still ends
// it ("Break") or is made good at once: the watched terminal makes good a
// stop asked for or a continue, and draws what it owes.
bool pollHoldingBreaks(std::vector<pollfd>& waits, WaitClock::time_point deadline) {
  sigset_t held = breakSignals();
  sigset_t previous;
  sigaddset(&held, SIGTSTP);
  sigaddset(&held, SIGCONT);
  sigprocmask(SIG_BLOCK, &held, &previous);
  int ready = 0;
  for (;;) {
    if (breakSignalled != 0) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      fail(FailureKind::Break);
    }
    if (watched && jobControlPending()) watched->showScreen();
    const auto left = deadline - WaitClock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{
        static_cast<time_t>(seconds.count()),
        static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    ready = ppoll(waits.data(), waits.size(), &wait, &previous);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return ready > 0;
}

}  // namespace

void installSignalHandlers() {
  const sigset_t signals = breakSignals();
  for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    if (sigismember(&signals, signalNumber) == 1) install(signalNumber, noteBreak);
  install(SIGWINCH, noteResize);
  ignoreBrokenPipes();
  install(SIGXFSZ, SIG_IGN);
}

void ignoreBrokenPipes() {
  static const bool ignored = [] {
    install(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

void restoreSignalsForChild() {
  install(SIGPIPE, SIG_DFL);
  install(SIGXFSZ, SIG_DFL);
}

void watchTerminal(int fd, std::function<bool()> breakTyped, std::function<void()> showScreen) {
  watched = WatchedTerminal{fd, std::move(breakTyped), std::move(showScreen)};
}

void unwatchTerminal() { watched.reset(); }

WaitClock::time_point WaitClock::now() {
  return time_point(std::chrono::steady_clock::now().time_since_epoch() - timeStopped);
}

bool waitUnlessBreak(std::span<pollfd> descriptors, WaitClock::time_point deadline) {
  std::vector<pollfd> waits(descriptors.begin(), descriptors.end());
  if (watched) {
    watched->showScreen();
    waits.push_back(pollfd{watched->fd, POLLIN, 0});
  }
  for (;;) {
    if (!pollHoldingBreaks(waits, deadline)) return false;
    if (watched && waits.back().revents != 0) {
      if (takeTerminalInput()) fail(FailureKind::Break);
      waits.back().revents = 0;
    }
    bool ready = false;
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
      descriptors[i].revents = waits[i].revents;
      ready = ready || waits[i].revents != 0;
    }
    if (ready) return true;
  }
}

bool breakRequested() { return breakSignalled != 0; }

bool takeResize() { return takeNote(resizeSignalled); }

void restoreTerminalOnFault(void (*restoreTerminal)()) {
  const bool installed = terminalRestorer != nullptr;
  terminalRestorer = restoreTerminal;
  if (restoreTerminal == nullptr) {
    if (installed) putBackFaultActions();
    return;
  }
  if (installed) return;
  struct sigaction action {};
  action.sa_sigaction = endAfterFault;
  sigemptyset(&action.sa_mask);
  // On the alternate stack where there is one, so that a stack overflow
  // still restores the terminal.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i)
    sigaction(kFaultSignals[i], &action, &actionsBeforeFault[i]);
}

void installJobControl() {
  install(SIGTSTP, noteStop);
  install(SIGCONT, noteContinue);
}

void uninstallJobControl() {
  install(SIGTSTP, SIG_DFL);
  install(SIGCONT, SIG_DFL);
}

void requestStop() { stopSignalled = 1; }

bool takeStopRequest() { return takeNote(stopSignalled); }

bool takeContinued() { return takeNote(continueSignalled); }

void stopUntilContinued() {
  // SIGTSTP at its default stops; it may be held back by a wait above.
  install(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigset_t previous;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &previous);
  const auto stopped = std::chrono::steady_clock::now();
  // The whole process group, as the terminal would stop it: the shell sees
  // the job stopped. Sent to this process, the stop is made before kill
  // returns, and kill returns when the job is continued. (A process group
  // that no shell controls is not stopped at all.)
  kill(0, SIGTSTP);
  timeStopped += std::chrono::steady_clock::now() - stopped;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  install(SIGTSTP, noteStop);
  stopSignalled = 0;
}

}  // namespace kartei
