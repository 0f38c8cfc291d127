// The .HDR reader over any bytes: a layout it accepts is one the program can
// hold.
#include "app/layout_file.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/ground/failure.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchPlatform platform;
  platform.writeFile("DB.HDR", fuzzing::inputBytes(data, size));
  ProgramState& state = platform.state();
  // Drive C is the scratch directory, so the reader finds DB.HDR there.
  state.baseName = "C:DB";
  try {
    readLayoutFile(state);
  } catch (const Failure&) {
    // A refusal is a valid answer; an exception of any other type escapes and ends the run as a
    // fault.
    return 0;
  }
  fuzzing::expect(state.fieldCount >= 1 && state.fieldCount <= kMaxFields, "1 to 42 fields");
  int recordLength = 0;
  for (int f = 1; f <= state.fieldCount; ++f) {
    const int length = state.fieldLength(f);
    fuzzing::expect(length >= 1 && length <= kMaxFieldLength, "a field length of 1 to 99");
    recordLength += length;
  }
  // Fields of 10 and 20 make 30; the extra byte each record takes in the data file is not counted.
  fuzzing::expect(state.recordLength == recordLength, "the record length adds up the fields");
  // Two bytes a field and four more: 4 fields make 12.
  fuzzing::expect(state.indexEntryLength == 2 * state.fieldCount + 4, "the index entry length");
  return 0;
}
