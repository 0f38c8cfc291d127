#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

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

}  // namespace

void installSignalHandlers() {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) install(signalNumber, noteBreak);
  install(SIGWINCH, noteResize);
}

bool breakRequested() { return breakSignalled != 0; }

bool takeResize() {
  if (resizeSignalled == 0) return false;
  resizeSignalled = 0;
  return true;
}

}  // namespace kartei
