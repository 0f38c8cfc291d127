// Reading a check stamp of any bytes: a stamp is read only when its bytes
// are exactly those that the writer makes of it (its length, mark, name
// and checksum all right), and the stamp read from the disk is the one of
// the same bytes.
#include "platform/files/check_stamp.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"

using namespace kartei;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzzing::inputBytes(data, size);
  const std::optional<CheckStamp> stamp = stampOfBytes("DB", bytes);
  if (stamp) fuzzing::expect(stampBytes("DB", *stamp) == bytes, "a stamp read is written alike");
  fuzzing::ScratchPlatform platform;
  platform.writeFile(".DB.checked", bytes);
  fuzzing::expect(readStamp(platform.disk(), "C:DB") == stamp, "the disk's stamp is its bytes'");
  return 0;
}
