// The import over any CSV bytes, into a database of three records and, with
// --define, into a new one: once as the bytes stand, read as UTF-8, and once
// more with the options that their first byte chooses (an encoding, a
// decimal comma, lines joined, columns taken by number and named) over the
// bytes after it. A refused file leaves the database's files as they were;
// an accepted one leaves a database that opens with every row added, and a
// database defined from a file exports what a second definition from that
// export exports again.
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

// The options of an import chosen by the bits of `byte`.
ImportRequest requestOf(std::uint8_t byte) {
  constexpr const char* kEncodings[] = {"utf-8", "windows-1252", "latin-1", "cp437"};
  ImportRequest request;
  request.form.encoding = kEncodings[byte & 3];
  request.form.decimalSign = (byte & 4) != 0 ? ',' : '.';
  request.form.joinLines = (byte & 8) != 0;
  // The second and first columns, the second filling the first field.
  if ((byte & 16) != 0) request.columns = {{"2", "1"}, {{"2", "NAME"}}};
  return request;
}

// The same import, defining the database from the file.
ImportRequest defining(ImportRequest request) {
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
void importIntoDatabase(fuzzing::ScratchPlatform& platform, std::string_view csv,
                        const ImportRequest& request) {
  platform.writeFile("DB.HDR", kLayout);
  platform.writeFile("DB.INX", kIndex);
  platform.writeFile("DB.DTA", kData);
  const std::string before = databaseFiles(platform, "DB");
  ProgramState& state = platform.state();
  state.baseName = "C:DB";
  const ImportOutcome outcome = importCsv(state, csv, request);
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

// Defines C:NEW from the file, exports it (with the decimal sign of the
// file) and defines C:COPY from the export, which is UTF-8 text of every
// column: the two databases are the same.
void defineFromFile(fuzzing::ScratchPlatform& platform, std::string_view csv,
                    const ImportRequest& request) {
  ProgramState first(platform.state().platform);
  first.baseName = "C:NEW";
  if (!importCsv(first, csv, defining(request)).refusals.empty()) {
    fuzzing::expect(!platform.disk().exists("C:NEW.HDR"), "a refused definition writes nothing");
    return;
  }
  const char decimal = request.form.decimalSign;
  const std::string exported = csvExport(first, ',', decimal);
  closeDatabase(first);
  ProgramState copy(platform.state().platform);
  copy.baseName = "C:COPY";
  ImportRequest again;
  again.form.decimalSign = decimal;
  fuzzing::expect(importCsv(copy, exported, defining(again)).refusals.empty(),
                  "an export imports again");
  fuzzing::expect(csvExport(copy, ',', decimal) == exported,
                  "an export imported again exports the same");
  closeDatabase(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bad bytes are answered with refusals, never with a failure.
  const std::string_view csv = fuzzing::inputBytes(data, size);
  {
    fuzzing::ScratchPlatform platform;
    importIntoDatabase(platform, csv, ImportRequest{});
    defineFromFile(platform, csv, ImportRequest{});
  }
  if (size == 0) return 0;
  fuzzing::ScratchPlatform platform;
  const ImportRequest chosen = requestOf(data[0]);
  importIntoDatabase(platform, csv.substr(1), chosen);
  defineFromFile(platform, csv.substr(1), chosen);
  return 0;
}
