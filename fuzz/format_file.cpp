// The .RPT reader over any bytes, for a layout of as many fields as the
// first byte of the input says (0 to 42): a format it accepts fits the layout.
#include "reports/format_file.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/ground/failure.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzzing::inputBytes(data, size);
  if (input.empty()) return 0;
  fuzzing::ScratchPlatform platform;
  ProgramState& state = platform.state();
  state.baseName = "C:DB";
  state.fieldCount = static_cast<unsigned char>(input[0]) % (kMaxFields + 1);
  platform.writeFile("FORMAT.RPT", input.substr(1));
  std::optional<std::vector<int>> entries;
  try {
    entries = readFormatFile(state, "FORMAT");
  } catch (const Failure&) {
    return 0;
  }
  if (!entries) return 0;
  fuzzing::expect(entries->size() <= static_cast<std::size_t>(kMaxEntries), "at most 42 entries");
  for (int entry : *entries)
    fuzzing::expect(entry >= 0 && entry <= state.fieldCount, "an entry is 0 or a field");
  return 0;
}
