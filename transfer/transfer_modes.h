// The export and the import, kartei's modes that carry a database's records
// to and from other programs, and --alter (transfer/alter_database.h), which
// carries them into a new layout: the modes of this folder. Like the other
// modes they touch no terminal, hold the database's lock while they work,
// and exit 0 on success, 1 on a failure (the reason on standard error), 2
// for a bad command line. A Break (Ctrl-C, SIGINT, SIGTERM, SIGHUP) ends
// them as the failure "Break", an export leaving no file behind. An export
// to standard output whose reader goes away ends quietly with the status a
// shell gives cat then (141).
//
//   kartei --export C:NAME --to FILE [--format csv|sqlite|xlsx] [--force]
//          [--separator CHAR] [--decimal ,]
//   kartei --import C:NAME --from FILE.csv [--define [--length FIELD=N]...]
//          [--separator CHAR] [--columns LIST] [--as COLUMN=FIELD]... [--decimal ,]
//          [--encoding NAME] [--join-lines]
#pragma once

#include "app/program_mode.h"
#include "app/program_state.h"
#include "platform/ground/standard_streams.h"
#include "transfer/transfer_options.h"

namespace kartei {

// The jobs of the modes on a ProgramState whose baseName is the database. The export
// writes its file (or the CSV to standard output) and, for a file, a line
// on `out`; the import says on `out` how many records it added and where,
// or lists its refusals on `err` (the first 20, then how many more) and,
// where the refusal has one, a last line that is a command line taking the
// file; and says on `err` which separator it took when the first line
// showed it. The export names on `out` the columns of an SQLite table that
// are named apart from their fields.
int exportJob(ProgramState& state, const TransferOptions& options, MessageWriter& out);
int importJob(ProgramState& state, const TransferOptions& options, MessageWriter& out,
              MessageWriter& err);

// The modes --export (export_mode.cpp), --import (import_mode.cpp) and
// --alter (alter_mode.cpp), for a program's table.
extern const ProgramMode kExportMode;
extern const ProgramMode kImportMode;
extern const ProgramMode kAlterMode;

}  // namespace kartei
