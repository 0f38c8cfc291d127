#include "platform/signals.h"

#include <signal.h>

#include <cerrno>
#include <array>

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

bool waitUnlessBreak(std::span<pollfd> descriptors, std::chrono::steady_clock::time_point deadline) {
  // The Break signals are held back from the look at the note to the start
  // of the wait, so that one coming in between still ends the wait.
  sigset_t breaks;
  sigset_t previous;
  sigemptyset(&breaks);
  for (const int signalNumber : kBreakSignals) sigaddset(&breaks, signalNumber);
  sigprocmask(SIG_BLOCK, &breaks, &previous);
  for (;;) {
    if (breakRequested()) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      fail(FailureKind::Break);
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(
                            std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds)
                                .count())};
    const int ready = ppoll(descriptors.data(), descriptors.size(), &wait, &previous);
    if (ready > 0) {
      sigprocmask(SIG_SETMASK, &previous, nullptr);
      return true;
    }
    if (ready < 0 && errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return false;
}

bool breakRequested() { return breakSignalled != 0; }

bool takeResize() {
  if (resizeSignalled == 0) return false;
  resizeSignalled = 0;
  return true;
}

}  // namespace kartei
