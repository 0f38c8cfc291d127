// The lock of one database: an advisory lock on its .DTA, the one file of
// a database that is never replaced by a rename, held by the opening that
// took it (Disk::lockDatabase and its kin). Exclusive, or shared where the
// database may only be read: runs that only read may browse together, but
// none while a run that writes holds it, nor the other way round. The lock
// may be handed on across exec to the next program (SOR), which takes it
// over without a break.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/files/errno_failures.h"
#include "platform/files/file_system.h"

namespace kartei {

// Held until the object ends.
class DatabaseLock {
 public:
  // Keeps the lock open across exec and returns the handle that the next
  // program is given (Disk::setHandedLock there); the lock is this run's
  // no more.
  int handOn(Where where = Where::current());
  // True when the program before this one handed the lock on: the database
  // was held all along, from that program's opening to this one's.
  bool wasHandedOn() const { return handed_; }
  // What the program before this one said of the files with the lock (an
  // opaque text of the layer that holds the files; empty for none).
  const std::string& handedNote() const { return handedNote_; }
  // What handOn() is to say of them to the next program.
  void setNoteToHandOn(std::string note) { noteToHandOn_ = std::move(note); }
  const std::string& noteToHandOn() const { return noteToHandOn_; }

 private:
  friend class Disk;
  DatabaseLock(std::unique_ptr<OpenFile> file, std::string subject, bool handed,
               std::string handedNote = {})
      : file_(std::move(file)),
        subject_(std::move(subject)),
        handed_(handed),
        handedNote_(std::move(handedNote)) {}
  std::unique_ptr<OpenFile> file_;
  std::string subject_;
  bool handed_ = false;
  std::string handedNote_;
  std::string noteToHandOn_;
};

}  // namespace kartei
