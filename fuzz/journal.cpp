// Rolling back a journal over any .HDR, .INX, .DTA and journal bytes (the
// input's four parts, see splitParts). What the look of --check finds, the
// rollback finds; a journal that is refused, cut short or empty changes no
// byte of the database's files; and no journal is left after a rollback.
#include "platform/files/journal.h"
#include "app/layout_file.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "platform/ground/failure.h"

using namespace kartei;

namespace {

constexpr const char* kFiles[] = {"DB.HDR", "DB.INX", "DB.DTA"};

std::string databaseBytes(const Disk& disk) {
  std::string bytes;
  for (const char* name : kFiles) bytes += disk.readAll(std::string("C:") + name) + "\n=====\n";
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::ScratchPlatform platform;
  const std::vector<std::string> parts = fuzzing::splitParts(fuzzing::inputBytes(data, size), 4);
  for (std::size_t i = 0; i < std::size(kFiles); ++i) platform.writeFile(kFiles[i], parts[i]);
  platform.writeFile(".DB.journal", parts[3]);
  const Disk& disk = platform.disk();
  const std::string before = databaseBytes(disk);
  Journal journal(disk, "C:DB", journalRules());
  const JournalFinding found = journal.inspect();
  JournalState recovered = JournalState::None;
  try {
    recovered = journal.recover();
  } catch (const Failure& failure) {
    fuzzing::expect(
        failure.kind() == FailureKind::DamagedDatabase && found.state == JournalState::Refused,
        "only a refused journal stops the rollback");
    fuzzing::expect(databaseBytes(disk) == before, "a refused journal changes nothing");
    return 0;
  }
  fuzzing::expect(recovered == found.state, "the rollback finds what the look found");
  if (recovered != JournalState::Complete)
    fuzzing::expect(databaseBytes(disk) == before, "only a complete journal changes the files");
  fuzzing::expect(journal.inspect().state == JournalState::None, "no journal is left");
  return 0;
}
