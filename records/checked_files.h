// The check stamp of the open database (platform/files/check_stamp.h):
// whether its files are those that a check held sound, and a new stamp
// once this run has held them sound itself.
//
// The files are held sound from an opening whose check passed (or that
// trusted the stamp, or took over a database handed on across SOR) until
// they close; after each change of this run's own (DatabaseChange) they
// are held sound as that change left them. A stamp is written only for
// files exactly as they were then: a file changed in between by anyone
// else is never stamped.
#pragma once

#include <optional>
#include <string>

#include "app/program_state.h"
#include "platform/files/check_stamp.h"

namespace kartei {

// The open database's files as they stand (its layout read, its index and
// data open), and whether all three are settled (FileSystem::identify);
// nothing where the file system keeps no change times or one cannot be told.
struct FilesNow {
  CheckStamp stamp;
  bool settled = false;
};
std::optional<FilesNow> filesNow(const ProgramState& state);

// Reads the stamp on the disk into state.stampOnDisk; true when it
// describes the files exactly as `now` finds them, and what it derived is
// what a sound index can give.
bool stampDescribes(ProgramState& state, const std::optional<FilesNow>& now);
// Takes slotCount and firstFreeSlot from the stamp that stampDescribes
// found: the index they were derived from is as it was then.
void takeStampedSlots(ProgramState& state);

// What the lock is to say of the files when it is handed on across SOR:
// the stamp of the files as they stand, with the run's slotCount and
// firstFreeSlot, in hexadecimal; empty when they cannot be told.
std::string noteOfFiles(const ProgramState& state);
// Takes slotCount and firstFreeSlot from the note that came with a lock
// handed on, when the note describes the files exactly as `now` finds
// them, settled or not: the database was held all along by the program
// that wrote the note, and this opening comes right after it. False, with
// nothing taken, for anything else.
bool takeHandedSlots(ProgramState& state, const std::optional<FilesNow>& now);

// The files are sound as `now` finds them (a check passed, or a change of
// this run's own is committed); nothing for files that cannot be told.
void noteSoundFiles(ProgramState& state, const std::optional<FilesNow>& now);

// Before a change of the files in place: removes the stamp on the disk, if
// any. A power cut may keep the bytes of a change (a flush of the data
// makes them durable) but not the change times it moved, and a stamp must
// not outlive it to describe the files as they were. The removal needs no
// flush of its own: the change's journal is created beside the stamp and
// its directory made durable before any byte of the files is written
// (platform/files/journal.h), and that makes the removal durable too. A
// stamp that cannot be removed is the failure of the system, before
// anything is written.
void forgetCheckStamp(ProgramState& state);

// Writes a new stamp, with the run's slotCount and firstFreeSlot, when the
// files are still as they were when last held sound, all settled, the
// stamp on the disk says otherwise and the database may be written; the data
// and the index are made durable first, so that a stamp never speaks for
// bytes that a power cut may take. Never fails: a stamp not written only
// means a full check at the next opening.
void leaveCheckStamp(ProgramState& state);

}  // namespace kartei
