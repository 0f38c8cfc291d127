// ProgramState: the one record of shared state, created zeroed at start and
// alive for the whole run. It is the Console (screen, keyboard, input rule)
// and holds the open database, its layout and counters, and the state of the
// search and report commands. Fields, slots and entries count from 1; arrays
// indexed by field number leave index 0 unused.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/record_file.h"
#include "platform/files/check_stamp.h"
#include "platform/files/journal.h"

namespace kartei {

inline constexpr int kMaxFields = 42;   // room in the layout
inline constexpr int kMaxEntries = 42;  // room in a report format
inline constexpr int kMaxSlots = 9999;  // four digits of a data record number

inline constexpr int kScreenDevice = 0;
inline constexpr int kPrinterDevice = 1;

// True for the name of a numeric field: one that ends in "#".
inline bool isNumericName(std::string_view name) { return name.ends_with('#'); }

struct ProgramState : Console {
  explicit ProgramState(Platform& platformIn) : Console(platformIn) {}

  // Field f of the layout (1 to kMaxFields): its name and its length.
  const std::string& fieldName(int f) const { return fieldNames[at(f)]; }
  int fieldLength(int f) const { return fieldLengths[at(f)]; }
  // The lengths of fields 1 to fieldCount, in their order.
  std::span<const int> layoutLengths() const {
    return std::span<const int>(fieldLengths).subspan(1, at(fieldCount));
  }
  // Gives field f of the layout its name and length.
  void setField(int f, std::string name, int length);
  // True when field f's name is a numeric field's (isNumericName).
  bool isNumericField(int f) const { return isNumericName(fieldName(f)); }
  // Field f's value in the current record.
  std::string& fieldValue(int f) { return fieldValues[at(f)]; }
  const std::string& fieldValue(int f) const { return fieldValues[at(f)]; }
  // The field of entry j of the report format (1 to entryCount).
  int entryField(int j) const { return formatEntry[at(j)]; }
  // Puts `field` after the last entry of the report format.
  void addEntry(int field) { formatEntry[at(++entryCount)] = field; }
  // The total of field f's column in the report.
  float& columnTotal(int f) { return columnTotals[at(f)]; }
  // The first field whose name is exactly `name` (case and blanks count), or 0.
  int fieldNamed(std::string_view name) const;
  // Closes the index and data files (files 2 and 3) and the journal; the
  // lock stays. Files held sound get their check stamp first
  // (records/checked_files.h).
  void closeAllFiles();
  // Takes the lock of the database baseName unless this run holds it.
  void lockDatabase();

  // Printer strings from PRT.CTL.
  std::string printerNormal;
  std::string printerCondensed;

  // The open database: drive letter, colon and name, e.g. C:STOCK.
  std::string baseName;

  // Set by END once the files are closed: the program then ends normally
  // (exit status 0) instead of showing the command menu again.
  bool ended = false;

  // The layout.
  int fieldCount = 0;
  int recordLength = 0;
  int indexEntryLength = 0;

  // The lock of the open database, held from openDatabase until END or,
  // handed on, until ixorder has written the new index.
  std::optional<DatabaseLock> databaseLock;
  // File 2 (the index) and file 3 (the data), open from openDatabase on.
  std::optional<RecordFile> indexFile;
  std::optional<RecordFile> dataFile;
  // The rollback journal of the open database, through which every change
  // of its files in place goes.
  std::optional<Journal> journal;
  // The files of the open database as they were when last held sound,
  // and the check stamp on the disk as read or written
  // (records/checked_files.h); nothing for none.
  std::optional<CheckStamp> soundFiles;
  std::optional<CheckStamp> stampOnDisk;

  // The slots of the index, counted from 1.
  int slotCount = 0;      // slots in use, live and free: those before the index end record
  int firstFreeSlot = 0;  // where the search for a free entry begins; none lies below it
  int currentSlot = 0;    // the record last chosen or found (DIS, MOD, DEL, FIN); 0 for none
  int chosenSlot = 0;     // what choosing a record gave; 0 for none
  int slotNo = 0;         // the slot of the record about to be written
  int dataRecordNo = 0;   // and its data record number, which never changes once given

  // Search (FIN).
  int searchField = 0;
  std::string searchText;
  std::string searchPrefix;
  bool fullScan = false;
  int nextSlot = 0;

  // Report format and report settings (LIS); the format's entries are
  // entryField 1 to entryCount.
  int entryCount = 0;
  int columnCounter = 0;
  bool multiLine = false;
  int reportDevice = kScreenDevice;
  int pageLength = 0;
  std::string reportTitle;

  // Report selection.
  int selectField = 0;
  std::string compareOperator;
  std::string compareValue;

  // Report output counters.
  int pageNumber = 0;
  int lineCount = 0;
  int recordsSeen = 0;
  int recordsPrinted = 0;

 private:
  // The place of field or entry n in the arrays below.
  static std::size_t at(int n) { return static_cast<std::size_t>(n); }

  // The layout: each field's name and length.
  std::array<std::string, kMaxFields + 1> fieldNames{};
  std::array<int, kMaxFields + 1> fieldLengths{};
  // The current record, each value exactly its field's length.
  std::array<std::string, kMaxFields + 1> fieldValues{};
  // Entries 1 to entryCount; entry 0 and entry entryCount + 1 are the line
  // breaks around the format that the record lines read, hence two more.
  std::array<int, kMaxEntries + 2> formatEntry{};
  // The total of each field's column in the report.
  std::array<float, kMaxFields + 1> columnTotals{};
};

}  // namespace kartei
