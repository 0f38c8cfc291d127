// The rollback journal of a database, which makes every change of its files
// in place atomic: after any crash, power cut or kill, the files hold
// exactly what they held before the change or exactly what the change meant.
//
// A change (FileChange) collects its writes and lengths in memory; one too
// large for that (StreamedChange, below) names the places it writes first
// and keeps to the same steps in pieces. At commit:
//   1. the bytes that the writes will overwrite and the bytes that a cut
//      will remove, the length of every file the change covers before and
//      after, what ties the journal to its database and, for a small change
//      of the .DTA and .INX, the bytes it writes go to the journal with a
//      checksum, and the journal is made durable (its name too, the first
//      time): one flush;
//   2. the writes and cuts are made, and each file written made durable
//      (a small change leaves out what a file already holds, and a file
//      it then leaves as it is, or the whole change);
//   3. the journal is emptied and that made durable, for a large change.
// The commit point of a small change is the end of step 2: once its files
// hold every byte it wrote, durable, the change is done. Its journal stays
// as it is until the next change writes over it (cut to its length in the
// same flush) or the database is closed and it is removed, without a
// flush. A power cut or a kill may leave such a journal; the opening that
// finds it then finds its change wholly in the files (every file at its
// new length, every byte written there) and removes it. A
// change that writes more, or the .HDR, keeps its written bytes out of
// the journal; its emptying is made durable, and that is its commit point.
// Whoever opens the database next and finds a complete journal (recover)
// checks that it was written for these very files and that everything it
// would do lies within them, then restores those bytes and lengths, makes
// them durable and removes the journal: the change was never made. For a
// journal that holds its written bytes, each sector of them must hold
// either the bytes the change found there or those it wrote, else the
// files were changed since and the journal is refused. A journal that is
// empty, cut short or fails its checksum was never the start of a change
// (step 2 had not begun) and is removed. A sealed journal that fails a
// check is never applied and never removed: the opening refuses the
// database, naming the journal, what is wrong with it and how to set it
// aside.
//
// A file of the database replaced whole outside a change (ixorder's sorted
// .INX, the index a repair rebuilds) would make a journal that a power cut
// brings back find neither state: whoever replaces one calls settle()
// first, which makes the journal's removal durable.
//
// The journal of C:STOCK is the hidden file ".STOCK.journal" beside
// STOCK.DTA: a name that is no DOS name, so listings never show it.
//
// Its bytes, field by field and with an example: platform/files/journal_bytes.h.
//
// A rollback applies a journal only when: its name is the database's; the
// .HDR, as the rollback would leave it, gives the journal's record and
// entry lengths; each file is between its old and its new length long; no
// length is beyond what the largest database can hold (JournalRules), no
// file has more pieces or runs than one more than that database has
// records, and the journal is no longer than one change of such a database
// can make it (a longer one is not read). A name of the journal that is no
// regular file (a directory, FIFO, socket, device or symbolic link) is
// refused as well.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/disk.h"

namespace kartei {

// A file that a journal covers, by the tag its pieces carry.
struct JournalledFile {
  char tag;  // journalTag of its DatabaseFile
  RandomAccessFile* file;
};

// The lengths of a data record (its carriage return included) and of an
// index entry under one layout.
struct RecordShape {
  std::uint32_t recordBytes = 0;
  std::uint32_t entryBytes = 0;
  bool operator==(const RecordShape&) const = default;
};

// What a journal is checked against, from the layer that knows layouts.
struct JournalRules {
  // The shape that the bytes of a .HDR give; none when they give no layout.
  std::optional<RecordShape> (*shapeOf)(std::string_view layoutBytes);
  // The most bytes a .DTA, an .INX and a .HDR can hold, of any layout.
  std::uint64_t largestData;
  std::uint64_t largestIndex;
  std::uint64_t largestLayout;
  // The most records a .DTA (or entries an .INX) can hold: no change saves
  // more pieces of one file than one more than that.
  std::uint32_t largestRecordCount;
};

// What an opening found in the journal of a database.
enum class JournalState {
  None,      // no journal, or an empty one: the last change was committed
  Partial,   // a journal cut short or failing its checksum: no change had begun
  Complete,  // a change was cut short: its old bytes stand ready to restore
  Done,      // a change wholly in its files, whose journal a power cut or kill left
  Refused,   // a journal that is never applied: it fails a check above
};

struct JournalFinding {
  JournalState state = JournalState::None;
  std::string fault;         // for Refused: what is wrong with the journal, in words
  bool othersOwnIt = false;  // for Refused: it is another user's, whom a sticky bit protects
};

class Journal {
 public:
  // The journal of the database `baseName` ("C:STOCK"), checked against
  // `rules`; nothing is opened or created yet.
  Journal(const Disk& disk, std::string_view baseName, const JournalRules& rules);
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal();

  // What the journal on the disk holds, read only: nothing is created,
  // changed or removed (for --check).
  JournalFinding inspect(Where where = Where::current()) const;

  // Rolls a complete journal back into the files it names (opened here, by
  // their tags; a file that may only be read is the failure "Disk Write
  // Protect", naming the journal), makes that durable and removes the
  // journal; removes a partial or empty one. A journal that is refused is
  // kept, and is the failure "Damaged database" naming it, the fault and
  // how to set it aside; nothing is written. Returns what was found. Called
  // under the database's lock, before its files are opened.
  JournalState recover(Where where = Where::current());

  // Removes the journal file when it holds no change in flight (the
  // database is closed), without making that durable; a change whose
  // commit failed stays for the next opening to roll back.
  void close(Where where = Where::current());

  // Makes sure that no power cut brings back the journal of a change that
  // is done: the journal is removed and its directory made durable (a
  // journal that an earlier run removed included). Called before a file of
  // the database is replaced whole outside a change.
  void settle(Where where = Where::current());

  // "C:.STOCK.journal (data/.STOCK.journal)": how failures name it.
  std::string subject() const;
  // "C:.STOCK.journal (...) is never applied to C:STOCK: " and `fault`.
  std::string refusal(const std::string& fault) const;
  // The command that sets a refused journal aside, under a name that no
  // opening looks at: "mv 'data/.STOCK.journal' 'data/.STOCK.journal.kept'".
  std::string setAsideCommand() const;
  // Who may set the journal of `finding` aside, and how: "set it aside: mv
  // ...", or, for another user's journal, that its owner or the directory's
  // must.
  std::string setAsideAdvice(const JournalFinding& finding) const;

 private:
  friend class ChangeOfFiles;
  friend class FileChange;
  friend class StreamedChange;
  struct Found;
  class Recording;
  // Opens the journal file into `into`: for reading only, or created for
  // the changes.
  void openFile(std::optional<RandomAccessFile>& into, RandomAccessFile::Mode mode,
                Where where) const;
  // The journal as it stands: its bytes, or why there are none to read.
  Found find(Where where) const;
  // Ends the change in the journal. With `durable`, empties the journal and
  // makes that durable: the commit point. Without, leaves it whole, a change
  // that its files hold, for the next change to write over or close() to
  // remove.
  void finish(bool durable, Where where);
  // The shape of the layout as a change of `covered` finds it: from the
  // .HDR among them, or from the one on the disk.
  RecordShape shapeBefore(const std::vector<JournalledFile>& covered, Where where) const;

  const Disk& disk_;
  std::string baseName_;
  JournalRules rules_;
  std::filesystem::path path_;
  std::optional<RandomAccessFile> file_;  // open from the first change on
  std::uint64_t length_ = 0;              // of the journal file: 0 when emptied
  bool holdsChange_ = false;              // from record() until finish()
};

// The most bytes a change writes whose files commit it: one that writes
// more would spend more on writing them twice than the flush it saves.
inline constexpr std::uint64_t kLargestCopiedChange = 256 * 1024;

// What commits a change: its files once they hold what it wrote (the
// journal holding those bytes too), or the durable emptying of the journal
// (a change of many records, whose bytes go to the disk once).
enum class CommitPoint { Files, Emptying };

// What a change of a database's files in place knows before it is made:
// the files it covers, the lengths asked of them, and how its journal
// begins.
class ChangeOfFiles {
 public:
  // The file tagged `tag` is to be at least `length` bytes long (grown
  // with zero bytes), or exactly that long with `exactly` (cut back; what
  // a write puts past that length is not written).
  void setLength(char tag, std::uint64_t length, bool exactly = false);

 protected:
  // The place in files_ of the file tagged `tag`; "Illegal function call"
  // for a tag that the change does not cover.
  std::size_t placeOf(char tag) const;

  // With `shape`, the record and entry lengths of the layout as the one
  // who changes the files holds it; else the .HDR is read for them.
  ChangeOfFiles(Journal& journal, std::vector<JournalledFile> files,
                std::optional<RecordShape> shape);

  // The lengths of the files (in the order of files_) before the change
  // and after it, each written up to writtenEnd(tag): "File too large" for
  // one longer than any database's, "Disk Write Protect" for one that may
  // not be written.
  template <typename WrittenEnd>
  void measure(std::vector<std::uint64_t>& oldLengths, std::vector<std::uint64_t>& newLengths,
               WrittenEnd writtenEnd, Where where) const {
    for (const JournalledFile& covered : files_) {
      oldLengths.push_back(covered.file->size(where));
      newLengths.push_back(newLength(covered.tag, oldLengths.back(), writtenEnd(covered.tag)));
      requireWithinBounds(covered, std::max(oldLengths.back(), newLengths.back()), where);
      covered.file->requireWritable(where);
    }
  }
  // A place within a file's old length whose bytes the journal saves.
  struct SavedPlace {
    const JournalledFile* file;
    std::uint64_t offset;
    std::uint64_t length;
  };
  // Old bytes already read: of file `file` (its place in files_) at `offset`.
  struct KnownBytes {
    std::size_t file;
    std::uint64_t offset;
    Bytes bytes;
  };
  // Known bytes in the order of their files and offsets.
  using OverwrittenBytes = std::vector<KnownBytes>;
  // Places of a file, each its offset and its end.
  using Extents = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // Adds to `saved` what the journal keeps of file i (files_[i]), `oldLength`
  // long before the change and `newLength` after: each of the places the
  // change writes (`written`, in the order of their offsets) as far as it
  // lies within both lengths, and what a cut takes away, so that a rollback
  // gives it back.
  void addSavedPlaces(std::size_t i, std::uint64_t oldLength, std::uint64_t newLength,
                      const Extents& written, std::vector<SavedPlace>& saved) const;
  // Writes the journal of the change and makes it durable, the files being
  // `oldLengths` long before it and `newLengths` after (in the order of
  // files_): the bytes of `saved` (taken from `known` where it has them,
  // read in pieces otherwise), then `runCount` runs of written bytes (with
  // `byFiles`), `runs`.
  void recordJournal(const std::vector<std::uint64_t>& oldLengths,
                     const std::vector<std::uint64_t>& newLengths, bool byFiles,
                     const std::vector<SavedPlace>& saved, const OverwrittenBytes& known,
                     std::uint64_t runCount, std::string_view runs, Where where) const;
  // Makes file i of the change (files_[i]) its new length and durable,
  // unless it was not written and keeps its length.
  void settleFile(std::size_t i, std::uint64_t oldLength, std::uint64_t newLength, bool written,
                  Where where);

  // The length asked of a file: at least `length`, or exactly that.
  struct AskedLength {
    bool asked = false;
    std::uint64_t length = 0;
    bool exactly = false;
  };

  Journal& journal_;
  std::vector<JournalledFile> files_;
  std::vector<AskedLength> lengths_;  // in the order of files_

 private:
  // The length of the file tagged `tag`, now `oldLength` long, after the
  // change, its writes reaching `writtenEnd`.
  std::uint64_t newLength(char tag, std::uint64_t oldLength, std::uint64_t writtenEnd) const;
  // "File too large" when the file `covered` would be `length` bytes long,
  // more than any database's.
  void requireWithinBounds(const JournalledFile& covered, std::uint64_t length, Where where) const;

  std::optional<RecordShape> shape_;
};

// One change of a database's files in place, done wholly or not at all.
// Writes and lengths are only collected until commit(); a change that ends
// without commit() leaves the files as they were.
class FileChange : public ChangeOfFiles {
 public:
  FileChange(Journal& journal, std::vector<JournalledFile> files,
             std::optional<RecordShape> shape = std::nullopt);

  // `bytes` go to the file tagged `tag` at `offset`.
  void write(char tag, std::uint64_t offset, std::string_view bytes);
  // True when nothing has been written or resized.
  bool isEmpty() const;

  // The journal, the writes, the flushes and the commit point, as above:
  // `point`, but the emptying for a change of the .HDR or of more than
  // kLargestCopiedChange written bytes. Nothing is written when the change
  // is empty, or (committed by its files) writes only bytes that are
  // there. A file that is, or would become, longer than any database can
  // hold (JournalRules) is the failure "File too large" naming it, before
  // anything is written.
  void commit(CommitPoint point = CommitPoint::Files, Where where = Where::current());

 private:
  // How far the writes to the file tagged `tag` reach; 0 for none.
  std::uint64_t writtenEnd(char tag) const;
  // The runs written to the file tagged `tag`, cut at `length`, in the
  // order of their offsets.
  std::vector<std::pair<std::uint64_t, std::string_view>> runsWithin(char tag,
                                                                     std::uint64_t length) const;
  // Leaves out the runs within the files' `oldLengths` whose bytes the
  // files already hold (a MOD that keeps a record's index entry writes and
  // flushes the .DTA alone); returns what the other runs write over, read
  // once, for the journal.
  OverwrittenBytes dropUnchangedRuns(const std::vector<std::uint64_t>& oldLengths, Where where);
  // Forgets every write and length: the change is empty again.
  void clear();
  // True when the change leaves every file as it is.
  bool changesNothing(const std::vector<std::uint64_t>& oldLengths,
                      const std::vector<std::uint64_t>& newLengths) const;
  // True when the change is small enough to carry its written bytes in the
  // journal, and leaves the .HDR alone: its files may then commit it.
  bool fitsCommitByFiles(const std::vector<std::uint64_t>& newLengths) const;
  // The journal of the change, as recordJournal writes it; with `byFiles`,
  // it holds the written runs too. Old bytes already in `overwritten` are
  // not read again.
  void journalChange(const std::vector<std::uint64_t>& oldLengths,
                     const std::vector<std::uint64_t>& newLengths, bool byFiles,
                     const OverwrittenBytes& overwritten, Where where) const;

  // Runs of bytes of one file, each at its offset, in the order of their
  // offsets; they neither overlap nor touch.
  using Runs = std::vector<std::pair<std::uint64_t, std::string>>;
  std::vector<Runs> writes_;  // in the order of files_
};

// A change of a database's files in place too large to hold in memory (an
// import of many records), done wholly or not at all: the places it writes
// over are named first; begin() puts their old bytes in the journal, read
// and written in pieces, and makes it durable; the bytes of the change then
// go straight to the files, and commit() makes them durable and empties
// the journal, the commit point. A change ended without commit() (a
// failure on the way) leaves its journal for the next opening, which rolls
// the files back. No more than a piece of the change is held at a time.
class StreamedChange : public ChangeOfFiles {
 public:
  StreamedChange(Journal& journal, std::vector<JournalledFile> files,
                 std::optional<RecordShape> shape = std::nullopt);

  // Before begin(): the change writes `length` bytes at `offset` of the
  // file tagged `tag`.
  void willWrite(char tag, std::uint64_t offset, std::uint64_t length);
  // The journal, as FileChange's commit writes it for a change that its
  // emptying commits (and "File too large" as there).
  void begin(Where where = Where::current());
  // After begin(): writes `bytes` at `offset` of the file tagged `tag`, at
  // once; "Illegal function call" for bytes that willWrite did not name.
  void write(char tag, std::uint64_t offset, std::string_view bytes,
             Where where = Where::current());
  // Makes the files their new lengths and durable, and empties the journal.
  void commit(Where where = Where::current());

 private:
  // How far the places named of the file tagged `tag` reach; 0 for none.
  std::uint64_t placesEnd(char tag) const;
  // True when the place named for the file tagged `tag` holds `length` bytes at `offset`.
  bool named(char tag, std::uint64_t offset, std::uint64_t length) const;

  // The places named of each file (in the order of files_), neither
  // overlapping nor touching, in the order of their offsets.
  std::vector<Extents> places_;
  std::vector<std::uint64_t> oldLengths_;  // from begin() on, in the order of files_
  std::vector<std::uint64_t> newLengths_;
  std::vector<bool> written_;
  bool begun_ = false;
};

}  // namespace kartei
