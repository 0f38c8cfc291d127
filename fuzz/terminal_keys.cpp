// The terminal key decoder over any bytes. The first byte of the input is
// the mark of the escape delay: wherever it stands again, the delay passes;
// every other byte is fed as the terminal sent it. The mark also chooses
// the locale's character set the decoder reads. Once the delay has passed
// nothing is pending, and no byte makes more than its own inputs.
#include <array>

#include "platform/terminal/terminal_keys.h"
#include "fuzz/fuzz_target.h"

using namespace kartei;

namespace {

// Sets of one byte a character and of several, some of whose later bytes
// are ASCII; the marks 0 and 255 choose UTF-8.
constexpr std::array kCharsets = {"UTF-8", "ISO-8859-1", "KOI8-R", "GB18030", "BIG5"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t delayMark = data[0];
  KeyDecoder decoder(kCharsets[delayMark % kCharsets.size()]);
  std::size_t fed = 0;
  std::size_t inputs = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == delayMark) {
      inputs += decoder.timeOut().size();
      fuzzing::expect(!decoder.pending(), "nothing is pending once the delay has passed");
    } else {
      inputs += decoder.feed(data[i]).size();
      ++fed;
    }
    fuzzing::expect(inputs <= fed, "every input comes of at least one byte");
  }
  inputs += decoder.timeOut().size();
  fuzzing::expect(!decoder.pending() && inputs <= fed, "the end leaves nothing pending");
  return 0;
}
