// The keyboard of headless mode over any key script: waits and looks
// without waiting, in the order that the first byte of the input chooses
// (one bit a read), until the keys run out. Snapshots, typed-ahead keys and
// given-back tokens all come to an end with the script.
#include <string>

#include "fuzz/fuzz_target.h"
#include "platform/ground/failure.h"
#include "platform/terminal/headless.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t order = data[0];
  StringByteSource source{std::string(fuzzing::inputBytes(data + 1, size - 1))};
  std::string snapshots;
  HeadlessTerminal terminal(source, [&snapshots](const std::string& text) { snapshots += text; });
  VirtualScreen screen;
  terminal.show(screen);
  // A look without waiting takes no key that is not marked, so the reads
  // are bounded by the script's length, not by the keys alone.
  const std::size_t reads = 2 * size + 2;
  try {
    for (std::size_t read = 0; read < reads; ++read) {
      if ((order >> (read % 8)) & 1u) {
        terminal.waitKey();
      } else {
        terminal.pollKey();
      }
    }
    for (std::size_t read = 0; read < size; ++read) terminal.waitKey();
    fuzzing::expect(false, "the keys run out once the script is used up");
  } catch (const KeysExhausted&) {
  }
  fuzzing::expect(terminal.unusedByteCount() == 0, "at the end every byte is used");
  fuzzing::expect(countSnapshots(snapshots) <= static_cast<int>(size / 6),
                  "every snapshot was asked for by a {SNAP}");
  return 0;
}
