// Drives A to D and DOS file names on the Linux file system.
//
// A DOS name is 1 to 8 characters, optionally a "." and 1 to 3 characters,
// optionally preceded by a drive ("C:STOCK.HDR"); without a drive it lies in
// the current directory. Names are looked up in their drive's directory
// without regard to case and created in capitals. Anything else is the
// "Bad file name" failure. Errors of the operating system become the
// system's failures ("Disk full", "Disk Write Protect", "Device I/O Error").
//
// A file of a drive directory or of the current directory is never reached
// through a symbolic link in the last component of its path: a link where a
// file is named is not read, written, created through or replaced, but is
// the failure "Bad file name" with the detail naming the file. A FIFO, a
// device or a socket where a file is named is refused the same way (no file
// of the system is one, and a read of a FIFO would wait for a writer).
// Listings leave all of these out. A file is created exclusively, and one
// that another user may have put in its name (one of another owner in a
// directory with the sticky bit, or writable by every user) is not opened
// but the failure "Permission Denied" naming the file and its owner
// (platform/ground/file_owners.h, "a file of ours").
//
// Every call of the system goes through the FileSystem the disk is handed
// (platform/files/file_system.h): the system's own in the programs, one in memory
// or one that fails as planned in the tests.
//
// This header is the face of the disk layer: it brings with it the DOS
// names (dos_names.h), the files replaced whole (temporary_files.h), the
// lock of a database (database_lock.h), the file of records
// (random_access_file.h) and the failures of the system's errors
// (errno_failures.h), each of which states its own contract.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/database_lock.h"
#include "platform/files/dos_names.h"
#include "platform/files/errno_failures.h"
#include "platform/files/file_system.h"
#include "platform/files/random_access_file.h"
#include "platform/files/temporary_files.h"

namespace kartei {

class Disk {
 public:
  // `drives` are the directories of A to D; `currentDirectory` is where
  // names without a drive live (PRT.CTL, CHAIN.EZ). Every file is reached
  // through `fileSystem`, which must outlive the disk.
  Disk(FileSystem& fileSystem, std::array<std::filesystem::path, 4> drives,
       std::filesystem::path currentDirectory);

  // Every operation below raises its failure as from `where`, the place in
  // the caller that asked for the file, with a detail line naming the file.

  // The path of an existing file named `dosName`; "File not found" if none.
  std::filesystem::path existingPath(std::string_view dosName,
                                     Where where = Where::current()) const;
  // The path to create `dosName` at: the existing file's if there is one,
  // otherwise the name in capitals.
  std::filesystem::path pathForCreate(std::string_view dosName,
                                      Where where = Where::current()) const;
  // The path of the file named `dosName`, nothing when it is not there: one
  // look-up for both the question and the path. A directory that cannot be
  // read raises its failure, and so does a FIFO, a device or a socket of
  // the name.
  std::optional<std::filesystem::path> find(std::string_view dosName,
                                            Where where = Where::current()) const;
  // find(dosName) has a path.
  bool exists(std::string_view dosName, Where where = Where::current()) const;
  // FileSystem::identify of the file named `dosName` (ENOENT when there is
  // none), its spelling in capitals tried first, which one look finds.
  int identify(std::string_view dosName, FileIdentity& identity, bool& settled,
               Where where = Where::current()) const;
  // Deletes the file; "File not found" if there is none.
  void remove(std::string_view dosName, Where where = Where::current()) const;

  // The names (in capitals, "NAME.EXT") of the ordinary files (no links) of the
  // pattern's drive that match the pattern ("C:*.HDR", with "*" and "?"),
  // sorted by name. Files whose names are not DOS names are left out.
  // "File not found" when nothing matches.
  std::vector<std::string> list(std::string_view pattern, Where where = Where::current()) const;

  // Reads the file from its start in bounded pieces; "File not found" if
  // there is none. Without `textEnd` all of it; with it, up to the piece
  // that holds the first end byte, and a file with more than `limit` bytes
  // before that is the failure "File too large" naming the file.
  struct TextEnd {
    char endByte;
    std::size_t limit;
  };
  Bytes readAll(std::string_view dosName, std::optional<TextEnd> textEnd = std::nullopt,
                Where where = Where::current()) const;
  // Replaces the file with `contents` as one step: written to a hidden
  // temporary file in the same directory, flushed to disk and renamed over
  // the old one, so a failure or crash leaves either the old file or the
  // new one. ForThisBoot leaves out the flushes: the running system sees
  // the old file or the new one all the same, but after a power cut the
  // name may hold the old file, nothing, or the new one cut short.
  void replaceWhole(std::string_view dosName, const Bytes& contents,
                    Durability durability = Durability::Durable,
                    Where where = Where::current()) const;
  // Makes `to` a copy of the first `limit` bytes of `from` (all of it when
  // it is shorter), replaced as by replaceWhole (durable), the bytes read
  // and written in pieces: never more than one piece in memory.
  void copyFile(std::string_view from, std::string_view to, std::uint64_t limit,
                Where where = Where::current()) const;
  // The hidden temporary files that a run killed while replacing a file
  // left in the drive directory of `baseName` and in the current directory:
  // regular files with the name of one of ours whose process is gone. A
  // directory, a link or any other file with such a name is none.
  std::vector<std::filesystem::path> leftTemporaries(std::string_view baseName,
                                                     Where where = Where::current()) const;
  // Removes the files that leftTemporaries lists (not in a directory that
  // allows no writing, which keeps them for a run that may write).
  void removeLeftTemporaries(std::string_view baseName, Where where = Where::current()) const;

  // The hidden file beside the database `baseName` ("C:STOCK") whose name is
  // "." + its name + `suffix` (".STOCK.journal"): no DOS name, so no
  // listing shows it and no name of the system reaches it.
  std::filesystem::path hiddenPath(std::string_view baseName, std::string_view suffix) const;
  // What stands at `path`: nothing, an ordinary file, a directory, a
  // symbolic link (never followed) or another kind of file.
  EntryType typeOf(const std::filesystem::path& path, Where where = Where::current()) const;
  // Why the regular file at `path`, the journal of the database `baseName`,
  // is no journal of ours (a file of the user who runs the program, or of
  // the owner of the database's .DTA), which is never applied: "it belongs
  // to kartei-other (999), neither to ..."; "" when it is one.
  std::string strangeJournalFault(const std::filesystem::path& path, std::string_view baseName,
                                  Where where = Where::current()) const;
  // Removes the file at `path`; false when there was none.
  bool removeHidden(const std::filesystem::path& path, Where where = Where::current()) const;
  // Makes the names in the drive directory of `baseName` durable: a file
  // created or removed there stays so after a power cut.
  void syncDirectoryOf(std::string_view baseName, Where where = Where::current()) const;

  // Takes the exclusive lock of the database `baseName` ("C:STOCK"): an
  // advisory lock on its .DTA (created empty when missing), the one file of
  // a database that is never replaced by a rename. Where the .DTA allows
  // no writing the lock is a shared one, which keeps out only runs that
  // could write. The lock that the other
  // program handed on for the same file (setHandedLock) is taken over, so
  // it is held without a break across SOR. Another run holding the lock is
  // the failure "Database in use" whose message names the database and,
  // where the system tells it, that run's process number.
  DatabaseLock lockDatabase(std::string_view baseName, Where where = Where::current());
  // As lockDatabase, but nothing when another run holds the lock; the .DTA
  // is not created ("File not found" when it does not exist).
  std::optional<DatabaseLock> tryLockDatabase(std::string_view baseName,
                                              Where where = Where::current());
  // A shared lock on the .DTA of `baseName`, opened for reading only and
  // never created ("File not found"): it keeps out only runs that may write,
  // and another run that writes is "Database in use" as above.
  DatabaseLock lockForReading(std::string_view baseName, Where where = Where::current());
  // Takes over the lock that the other program handed on across exec as
  // `handle` (DatabaseLock::handOn), and the note it came with: held by the
  // disk until the opening of its database takes them, closed with the
  // disk otherwise.
  void setHandedLock(int handle, std::string note = {}) {
    handedLock_ = fileSystem_.takeOver(handle);
    handedNote_ = std::move(note);
  }

  // While the hold that holdListing returns lives, the names of the first
  // directory that a look-up reads are kept, and the look-ups after it of
  // names in that directory take them from there, asking the directory
  // nothing (so one reading answers the start's questions of the current
  // directory, PRT.CTL and CHAIN.EZ). For look-ups of files that are there
  // only: a look-up for a creation (pathForCreate, and all that create
  // through it) or a removal by this disk ends the hold. A name that
  // another program changes meanwhile is found as a look-up just before
  // the change would find it. One hold at a time.
  class ListingHold {
   public:
    ~ListingHold() { disk_.held_ = {}; }
    ListingHold(const ListingHold&) = delete;
    ListingHold& operator=(const ListingHold&) = delete;

   private:
    friend class Disk;
    explicit ListingHold(const Disk& disk) : disk_(disk) { disk_.held_.holding = true; }
    const Disk& disk_;
  };
  [[nodiscard]] ListingHold holdListing() const { return ListingHold(*this); }

  const std::filesystem::path& currentDirectory() const { return currentDirectory_; }
  FileSystem& fileSystem() const { return fileSystem_; }

 private:
  struct Parsed {
    std::filesystem::path directory;
    std::string name;  // NAME or NAME.EXT, in capitals
  };
  // The drive's directory and the rest of the name in capitals, unchecked
  // ("Bad file name" only for a drive other than A to D).
  Parsed splitDrive(std::string_view dosName) const;
  // splitDrive, and "Bad file name" unless the rest is a DOS name.
  Parsed parse(std::string_view dosName) const;

  // The names of `directory` (from the listing held, if it is that one's),
  // none when it does not exist.
  std::vector<DirectoryEntry> namesOf(const std::filesystem::path& directory, Where where) const;
  // The path of the file that the parsed name finds: the spelling in
  // capitals if there is one, otherwise the first by spelling. A FIFO, a
  // device or a socket there is refused, naming `dosName`: no file of the
  // system is one (and a read of a FIFO would wait for a writer).
  std::optional<std::filesystem::path> findExisting(const Parsed& parsed, std::string_view dosName,
                                                    Where where) const;

  enum class LockWay { Create, Existing, Reading };
  std::optional<DatabaseLock> lockDataFile(std::string_view baseName, LockWay way, Where where);
  // The handed-on lock when it is on `path`'s file; otherwise it is let go.
  std::optional<DatabaseLock> takeHandedLock(const std::filesystem::path& path,
                                             const std::string& subject, Where where);

  FileSystem& fileSystem_;
  std::array<std::filesystem::path, 4> drives_;
  std::filesystem::path currentDirectory_;
  std::unique_ptr<OpenFile> handedLock_;
  std::string handedNote_;  // what came with it
  struct HeldListing {
    bool holding = false;
    std::optional<std::filesystem::path> directory;  // the one read since the hold began
    std::vector<DirectoryEntry> names;
  };
  mutable HeldListing held_;
};

}  // namespace kartei
