// Databases for record, choice and search dialogues: a layout and slots
// described in the test, turned into the exact bytes of the .HDR, .INX and
// .DTA files, and the database opened as openDatabase opens it.
#pragma once

#include <string>
#include <vector>

#include "tests/app/program_dialogue.h"

namespace kartei::testing {

// One index slot: the values its record holds (as typed) and its data record
// number. A free slot keeps the values its record had before deletion (for
// the prefixes of its entry); its data record is all "/".
struct TestSlot {
  std::vector<std::string> values;
  int dataRecord;
  bool free = false;
};

class RecordDatabaseTest : public DialogueTest {
 protected:
  explicit RecordDatabaseTest(DiskKind kind = DiskKind::InMemory) : DialogueTest(kind) {}
  static constexpr const char* kBase = "C:STOCK";

  // Writes STOCK.HDR and, for `slots`, the index and data files (a fresh
  // database's one-line index and no data file when there are none).
  void writeDatabase(const TestLayout& layout, const std::vector<TestSlot>& slots);
  // writeDatabase, then opens the database in a fresh program state.
  void openDatabase(const TestLayout& layout, const std::vector<TestSlot>& slots);

  // Runs `command` on the open database with `keys` typed.
  Ending runCommand(void (*command)(ProgramState&), const std::string& keys);

  // Expected file contents, filled with zeros to whole 128-byte blocks. The
  // data file has `dataEndRecords` end records after the last slot's record
  // (two after a record placed at the end and then abandoned).
  std::string indexBytes(const std::vector<TestSlot>& slots) const;
  std::string dataBytes(const std::vector<TestSlot>& slots, int dataEndRecords = 1) const;

  std::string indexFileBytes() const { return fileBytes("STOCK.INX"); }
  std::string dataFileBytes() const { return fileBytes("STOCK.DTA"); }

  // The parts of those files.
  std::string indexEntry(const TestSlot& slot) const;
  std::string indexEndRecord() const;
  std::string dataRecord(const TestSlot& slot) const;
  std::string dataEndRecord() const;

  // The record shown on the form: "RECORD #" and the slot on row 1, or 0.
  int shownSlot() const;

  TestLayout layout_;
};

// `text` filled with blanks or cut to `length`.
std::string padded(const std::string& text, int length);

}  // namespace kartei::testing
