/*
 * A false condition prints its promise to stderr and aborts, so no handler for Failure can swallow
 * it.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_target.h"

namespace kartei::fuzzing {

void expect(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

}  // namespace kartei::fuzzing
