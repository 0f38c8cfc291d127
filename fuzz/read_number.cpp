// readNumber over any text, and the two conversions that follow it where a
// number is stored: to an integer and to a single.
#include <cmath>

#include "console/numbers.h"
#include "fuzz/fuzz_target.h"
#include "platform/ground/failure.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  try {
    value = readNumber(fuzzing::inputBytes(data, size));
  } catch (const Failure&) {
    return 0;  // Overflow
  }
  fuzzing::expect(std::isfinite(value), "a number read is finite");
  fuzzing::expect(std::fabs(value) <= 1e39, "a number read has at most 39 digits before its point");
  try {
    const int integer = roundToInteger(value);
    fuzzing::expect(integer >= -32768 && integer <= 32767, "an integer has 16 bits");
  } catch (const Failure&) {
  }
  try {
    fuzzing::expect(std::isfinite(toSingle(value)), "a single is finite");
  } catch (const Failure&) {
  }
  return 0;
}
