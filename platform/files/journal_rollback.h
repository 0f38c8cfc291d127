// The rollback of a sealed journal (platform/files/journal.h): what the
// change it saves is checked against (its name, its tags, its lengths and
// pieces within JournalRules, the files as they stand, the .HDR as the
// rollback would leave it), and the putting back of its old bytes. Every
// check is made before any byte is written; a journal that fails one is
// never applied.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/disk.h"
#include "platform/files/journal.h"
#include "platform/files/journal_bytes.h"

namespace kartei {

// The bytes of the .HDR of `baseName` as they stand on the disk; none when
// there is none or it is longer than any layout's.
std::optional<Bytes> layoutOnDisk(const Disk& disk, const std::string& baseName,
                                  const JournalRules& rules, Where where);

// The shape that `layout` gives: 0 and 0 when there is none or its bytes
// give no layout.
RecordShape shapeOfLayout(const std::optional<Bytes>& layout, const JournalRules& rules);

// A sealed journal checked against the database's files, which are opened
// for the rollback: everything it would do is looked at before any of it
// is done.
class Rollback {
 public:
  // Decodes `bytes` (empty: no journal) and checks the change they save
  // against the files of `baseName`, opened in `mode`.
  Rollback(const Disk& disk, std::string_view baseName, const JournalRules& rules,
           std::string_view bytes, RandomAccessFile::Mode mode, Where where);

  // None, Partial, Complete, Done or Refused (with the fault), as above.
  const JournalFinding& finding() const { return finding_; }

  // Puts back the old bytes and lengths of a complete journal and makes
  // them durable.
  void apply(const std::string& journalSubject, Where where);

 private:
  // Opens the files the journal names; what is wrong with their lengths
  // (each between its old and its new one), or empty. A file that is
  // missing is right only when it had no bytes.
  std::string openFiles(RandomAccessFile::Mode mode, Where where);
  // The length of the file tagged `tag` as it stands (0 when missing).
  std::uint64_t lengthOf(char tag, Where where) const;
  const SavedFile& savedFile(char tag) const;
  // How far the change of a journal that its files commit has come: `done`
  // when every file has its new length and holds every byte written. Else
  // each sector of its runs holds the bytes the change found or those it
  // wrote (the part past the old length, which the rollback cuts away, any
  // bytes); the fault names one that holds neither.
  std::string progressFault(bool& done, Where where) const;
  // The .HDR as the rollback would leave it.
  std::optional<Bytes> layoutAfter(Where where) const;
  std::string shapeFault(Where where) const;

  const Disk& disk_;
  std::string baseName_;
  const JournalRules& rules_;
  SavedChange change_;
  std::map<char, RandomAccessFile> files_;
  JournalFinding finding_;
};

}  // namespace kartei
