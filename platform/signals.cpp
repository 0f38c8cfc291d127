#include "platform/signals.h"

#include <csignal>
#include <initializer_list>

namespace kartei {
namespace {
volatile std::sig_atomic_t breakSignal = 0;
extern "C" void noteBreak(int) { breakSignal = 1; }
}  // namespace

void installBreakHandlers() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, noteBreak);
}

bool breakRequested() { return breakSignal != 0; }

}  // namespace kartei
