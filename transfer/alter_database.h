// Altering the layout of a database that holds records:
//
//   kartei --alter C:NAME [--length FIELD=N]... [--rename OLD=NEW]... [--add FIELD=N]... [--force]
//
// Every field keeps its number, so saved report formats (.RPT, which name
// fields by number) keep working: --length gives a field a new length (its
// values filled with blanks or cut), --rename a new name, --add a new field
// after the last (blank in every record). Changes name fields as the layout
// has them before the alteration. Nothing is renumbered, dropped or put in
// another order: that is an export, a new definition and an import.
//
// Every record stays at its data record number and every entry at its slot,
// so the index keeps its order; each entry's prefixes are made again from
// the new record (a free entry stays free, its record a deleted one).
//
// Refused, with nothing written (the reasons on standard error, exit 1):
//   - a change naming a field the layout does not have, two changes of one
//     field, a length outside 1 to 99, a new name that is no field name or
//     that two fields would have, a rename that makes a number field of a
//     text field or the other way, more fields than a database can have;
//   - a shorter length that would cut a stored value (anything but blanks
//     past the new length), unless `force`: every such value is listed;
//   - a database whose backup names are all taken (below).
// A damaged database is refused at its opening, as every command refuses it.
//
// The old .HDR, .INX and .DTA are first copied, durable, to NAME.HDn,
// NAME.INn and NAME.DTn, n being one more than the highest number that any
// of those names already holds (1 to 9). Then the three files are rewritten
// in place as one change of the journal (a StreamedChange,
// platform/files/journal.h), so that a crash leaves them wholly as they were
// or wholly altered; the .DTA, which carries the lock, is never replaced.
// The records are read and written in pieces, so that an alteration holds
// no more than a piece of them and the index at a time.
//
// Example: C:ADDR of NAME 10 and CITY 8 holding "MÜLLER", "KÖLN", altered
// with --length CITY=20 --rename NAME=SURNAME --add PHONE=12: the .HDR says
// SURNAME 10, CITY 20, PHONE 12; the record is "MÜLLER    KÖLN" and 28
// blanks, then CR; its entry "MÜKÖ  0001"; the old files are ADDR.HD1,
// ADDR.IN1 and ADDR.DT1.
#pragma once

#include <string>
#include <vector>

#include "app/program_mode.h"
#include "app/program_state.h"
#include "platform/ground/standard_streams.h"
#include "transfer/transfer_options.h"

namespace kartei {

struct AlterOutcome {
  std::vector<std::string> refusals;  // nothing was written when there are any
  int backup = 0;                     // n of NAME.HDn, NAME.INn, NAME.DTn
  bool wouldCut = false;              // the refusals are the values a length would cut
  int valuesCut = 0;                  // with force: the values a length cut
};

// Alters the database baseName, which it opens as every command does (its
// lock held from then on).
AlterOutcome alterDatabase(ProgramState& state, const AlterOptions& changes);

// The job of --alter: alterDatabase, then one line on `out` naming the backups, or
// the refusals on `err` (the first 20, then how many more).
int alterJob(ProgramState& state, const AlterOptions& changes, MessageWriter& out,
             MessageWriter& err);

// The changes that `call` asks for into `changes`: empty when they are
// right, otherwise what is wrong.
std::string readAlterOptions(const ModeCall& call, AlterOptions& changes);

}  // namespace kartei
