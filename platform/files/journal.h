// The rollback journal of a database, which makes every change of its files
// in place atomic: after any crash, power cut or kill, the files hold
// exactly what they held before the change or exactly what the change meant.
//
// A change (FileChange) collects its writes in memory. At commit:
//   1. the bytes that the writes will overwrite, and the length of every
//      file the change covers, go to the journal with a checksum, and the
//      journal is made durable (its name too, the first time);
//   2. the writes are made, in large pieces, and each file made durable;
//   3. the journal is emptied, and that made durable: the commit point.
// Whoever opens the database next and finds a complete journal (recover)
// restores those bytes and lengths, makes them durable, then removes the
// journal: the change was never made. A journal that is empty, cut short or
// fails its checksum was never the start of a change (step 2 had not begun)
// and is removed.
//
// The journal of C:STOCK is the hidden file ".STOCK.journal" beside
// STOCK.DTA: a name that is no DOS name, so listings never show it.
//
// Its bytes, integers unsigned and little-endian:
//   "KARTEIJ1"                    8 bytes, the mark and the version
//   file count F                  1 byte
//   F times: tag, old length      1 + 8 bytes ("D" the .DTA, "I" the .INX,
//                                 "H" the .HDR)
//   piece count P                 4 bytes
//   P times: tag, offset, length, 1 + 8 + 4 bytes, then the `length` bytes
//            the old bytes        the file held there before the change
//   CRC-32 of every byte before   4 bytes (the polynomial of zlib and PNG)
// The bytes past a file's old length are not saved: the rollback cuts the
// file back to that length.
//
// Example: C:STOCK with data records of 26 bytes and index entries of 8
// holds three records (.DTA 128 bytes, .INX 128 bytes); MOD of slot 2
// rewrites data record 2 (offset 26) and entry 2 (offset 8). Its journal:
//   4B 41 52 54 45 49 4A 31                       "KARTEIJ1"
//   02                                            two files
//   44 80 00 00 00 00 00 00 00                    "D", 128 bytes
//   49 80 00 00 00 00 00 00 00                    "I", 128 bytes
//   02 00 00 00                                   two pieces
//   44 1A 00 00 00 00 00 00 00 1A 00 00 00 ...    "D" at 26, 26 old bytes
//   49 08 00 00 00 00 00 00 00 08 00 00 00 ...    "I" at 8, 8 old bytes
//   xx xx xx xx                                   the CRC-32
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/disk.h"

namespace kartei {

// A file that a journal covers, by the tag its pieces carry.
struct JournalledFile {
  char tag;  // 'D', 'I' or 'H'
  RandomAccessFile* file;
};

// What an opening found in the journal of a database.
enum class JournalState {
  None,      // no journal, or an empty one: the last change was committed
  Partial,   // a journal cut short or failing its checksum: no change had begun
  Complete,  // a change was cut short: its old bytes stand ready to restore
};

class Journal {
 public:
  // The journal of the database `baseName` ("C:STOCK"); nothing is opened
  // or created yet.
  Journal(const Disk& disk, std::string_view baseName);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // What the journal on the disk holds, read only: nothing is created,
  // changed or removed (for --check).
  JournalState inspect(Where where = Where::current()) const;

  // Rolls a complete journal back into the files it names (opened here, by
  // their tags; a file that may only be read is the failure "Disk Write
  // Protect", naming the journal), makes that durable and removes the
  // journal; removes a partial or empty one. Returns what was found. Called
  // under the database's lock, before its files are opened.
  JournalState recover(Where where = Where::current());

  // Removes the journal file when it is empty (the database is closed); a
  // change whose commit failed stays for the next opening to roll back.
  void close(Where where = Where::current());

  // "C:.STOCK.journal (data/.STOCK.journal)": how failures name it.
  std::string subject() const;

 private:
  friend class FileChange;
  // The journal's bytes; none when there is no journal file.
  std::optional<Bytes> readBytes(Where where) const;
  // Writes `bytes` as the whole journal and makes it durable.
  void record(std::string_view bytes, Where where);
  // Empties the journal and makes that durable: the commit point.
  void empty(Where where);

  const Disk& disk_;
  std::string baseName_;
  std::filesystem::path path_;
  std::optional<RandomAccessFile> file_;  // open from the first change on
  bool holdsChange_ = false;              // from record() until empty()
};

// One change of a database's files in place, done wholly or not at all.
// Writes and lengths are only collected until commit(); a change that ends
// without commit() leaves the files as they were.
class FileChange {
 public:
  FileChange(Journal& journal, std::vector<JournalledFile> files);

  // `bytes` go to the file tagged `tag` at `offset`.
  void write(char tag, std::uint64_t offset, std::string_view bytes);
  // The file tagged `tag` is to be at least `length` bytes long (grown
  // with zero bytes), or exactly that long with `exactly` (cut back).
  void setLength(char tag, std::uint64_t length, bool exactly = false);
  // True when nothing has been written or resized.
  bool isEmpty() const;

  // The journal, the writes, the flushes and the commit point, as above.
  // Nothing is written when the change is empty.
  void commit(Where where = Where::current());

 private:
  // The length the file tagged `tag`, now `oldLength` long, has after the change.
  std::uint64_t newLength(char tag, std::uint64_t oldLength) const;
  // The journal of the change, the files being `oldLengths` long (in the
  // order of files_).
  std::string journalBytes(const std::vector<std::uint64_t>& oldLengths, Where where) const;

  Journal& journal_;
  std::vector<JournalledFile> files_;
  // By tag, by offset: runs of bytes that neither overlap nor touch.
  std::map<char, std::map<std::uint64_t, std::string>> writes_;
  std::map<char, std::pair<std::uint64_t, bool>> lengths_;  // by tag: length, exactly
};

}  // namespace kartei
