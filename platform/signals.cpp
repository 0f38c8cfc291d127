#include "platform/signals.h"

#include <signal.h>

#include <array>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace kartei {
namespace {

volatile sig_atomic_t breakSignalled = 0;
volatile sig_atomic_t resizeSignalled = 0;

extern "C" void noteBreak(int) { breakSignalled = 1; }
extern "C" void noteResize(int) { resizeSignalled = 1; }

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

// Polls `waits` until one is ready (true) or `deadline` passes (false),
// with the Break signals held back from the look at the note to the start
// of the wait, so that one coming in between still ends it ("Break").
bool pollHoldingBreaks(std::vector<pollfd>& waits, std::chrono::steady_clock::time_point deadline) {
  sigset_t breaks;
  sigset_t previous;
  sigemptyset(&breaks);
  for (const int signalNumber : kBreakSignals) sigaddset(&breaks, signalNumber);
  sigprocmask(SIG_BLOCK, &breaks, &previous);
  int ready = 0;
  for (;;) {
    if (breakSignalled != 0) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      fail(FailureKind::Break);
    }
    const auto left = deadline - std::chrono::steady_clock::now();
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

bool breakPending() {
  if (breakSignalled == 0 && watched) {
    pollfd input{watched->fd, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) takeTerminalInput();
  }
  return breakRequested();
}

bool waitUnlessBreak(std::span<pollfd> descriptors,
                     std::chrono::steady_clock::time_point deadline) {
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

bool takeResize() {
  if (resizeSignalled == 0) return false;
  resizeSignalled = 0;
  return true;
}

}  // namespace kartei
