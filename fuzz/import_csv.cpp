// The import over any CSV bytes, into a database of three records and, with
// --define, into a new one. A refused file leaves the database's files as
// they were; an accepted one leaves a database that opens with every row
// added, and a database defined from a file exports what a second
// definition from that export exports again.
#include <string>

#include "app/database.h"
#include "fuzz/fuzz_target.h"
#include "fuzz/scratch_platform.h"
#include "transfer/export_database.h"
#include "transfer/import_csv.h"

using namespace kartei;

namespace {

constexpr std::string_view kLayout = "NAME\r\n 10 \r\nQTY#\r\n 5 \r\nNOTE\r\n 8 \r\n\x1a";
// Three records, the second deleted (its entry free), then the end records.
const std::string kIndex = "ABQ1x 0001/BQ2y 0002CDQ3  0003\\" + std::string(9, ' ');
const std::string kData = "AB        Q1   x       \r" + std::string(23, '/') + "\r" +
                          "CD        Q3           \r" + "\\" + std::string(23, ' ');

std::string databaseFiles(fuzzing::ScratchPlatform& platform, const std::string& name) {
  std::string files;
  for (const char* extension : {".HDR", ".INX", ".DTA"})
    files += platform.disk().readAll("C:" + name + extension) + "\n";
  return files;
}

// An import that defines the database from the file.
ImportRequest defining() {
  ImportRequest request;
  request.define = true;
  return request;
}

// Lets go of the database, as the end of a run does.
void closeDatabase(ProgramState& state) {
  state.closeAllFiles();
  state.databaseLock.reset();
}

// Imports into C:DB; the files are untouched when the file is refused, and
// every row is added when it is not.
void importIntoDatabase(fuzzing::ScratchPlatform& platform, std::string_view csv) {
  platform.writeFile("DB.HDR", kLayout);
  platform.writeFile("DB.INX", kIndex);
  platform.writeFile("DB.DTA", kData);
  const std::string before = databaseFiles(platform, "DB");
  ProgramState& state = platform.state();
  state.baseName = "C:DB";
  const ImportOutcome outcome = importCsv(state, csv, ImportRequest{});
  closeDatabase(state);
  if (!outcome.refusals.empty()) {
    fuzzing::expect(databaseFiles(platform, "DB") == before, "a refused import writes nothing");
    return;
  }
  ProgramState again(state.platform);
  again.baseName = "C:DB";
  openDatabase(again);
  const int added = static_cast<int>(outcome.slots.size());
  fuzzing::expect(again.slotCount == std::max(3, added + 2), "every row has its slot");
  closeDatabase(again);
}

// Defines C:NEW from the file, exports it and defines C:COPY from the
// export: the two databases are the same.
void defineFromFile(fuzzing::ScratchPlatform& platform, std::string_view csv) {
  ProgramState first(platform.state().platform);
  first.baseName = "C:NEW";
  if (!importCsv(first, csv, defining()).refusals.empty()) {
    fuzzing::expect(!platform.disk().exists("C:NEW.HDR"), "a refused definition writes nothing");
    return;
  }
  const std::string exported = csvExport(first);
  closeDatabase(first);
  ProgramState copy(platform.state().platform);
  copy.baseName = "C:COPY";
  fuzzing::expect(importCsv(copy, exported, defining()).refusals.empty(),
                  "an export imports again");
  fuzzing::expect(csvExport(copy) == exported, "an export imported again exports the same");
  closeDatabase(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bad bytes are answered with refusals, never with a failure.
  fuzzing::ScratchPlatform platform;
  const std::string_view csv = fuzzing::inputBytes(data, size);
  importIntoDatabase(platform, csv);
  defineFromFile(platform, csv);
  return 0;
}
