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

constexpr std::array<int, 3> kBreakSignals = {SIGINT, SIGTERM, SIGHUP};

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
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  for (const int signalNumber : kBreakSignals) sigaddset(&held, signalNumber);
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
  for (const int signalNumber : kBreakSignals) install(signalNumber, noteBreak);
  install(SIGWINCH, noteResize);
  ignoreBrokenPipes();
}

void ignoreBrokenPipes() {
  static const bool ignored = [] {
    install(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

void restoreBrokenPipesForChild() { install(SIGPIPE, SIG_DFL); }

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
