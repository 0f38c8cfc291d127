/*
 * Writes report databases and format files, then opens the database and runs the report command on
 * it with typed keys. Slot numbers are given out in the order of the records, and state set before
 * list is in force during the run.
 */
#include "tests/app/report_fixture.h"

#include "app/database.h"
#include "reports/list_command.h"

namespace kartei::testing {
void ReportTest::writeDatabase(const std::vector<TestField>& fields,
                               const std::vector<std::vector<std::string>>& records,
                               const std::set<int>& freeSlots) {
  std::vector<TestSlot> slots;
  for (const std::vector<std::string>& values : records) {
    int slot = static_cast<int>(slots.size()) + 1;
    std::vector<std::string> all = values;
    // A record may name fewer values than the layout has fields; the rest become empty and are
    // stored as blanks.
    all.resize(fields.size());
    slots.push_back({all, slot, freeSlots.count(slot) != 0});
  }
  RecordDatabaseTest::writeDatabase(fields, slots);
}

void ReportTest::writeFormat(const std::string& name, const std::vector<int>& entries) {
  std::string text;
  for (int entry : entries) text += " " + std::to_string(entry) + " \r\n";
  writeFile(name + ".RPT", textFileBytes(text));
}

Ending ReportTest::list(const std::string& keys) {
  typeKeys(keys);
  return run([](ProgramState& s) {
    s.baseName = kBase;
    kartei::openDatabase(s);
    listCommand(s);
  });
}

std::string ReportTest::codes(int row, int column, int count) const {
  std::string bytes;
  // The cell's code is taken as it is, so marker characters such as code 17 can be compared too.
  for (int c = column; c < column + count; ++c) bytes += static_cast<char>(cell(row, c).code);
  return bytes;
}

std::string printedLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace kartei::testing
