// The export and the import, kartei's tools that carry a database's records
// to and from other programs. Like the other tools they touch no terminal,
// hold the database's lock while they work, and exit 0 on success, 1 on a
// failure (the reason on standard error), 2 for a bad command line.
//
//   kartei --export C:NAME --to FILE [--format csv|sqlite] [--force]
//   kartei --import C:NAME --from FILE.csv [--define]
#pragma once

#include <iosfwd>

#include "app/program_state.h"
#include "platform/options.h"

namespace kartei {

// Runs the --export or --import of `commandLine` (for runFromCommandLine).
int runTransferTool(const CommandLine& commandLine);

// The tools on a ProgramState whose baseName is the database. The export
// writes its file (or the CSV to standard output) and, for a file, a line
// on `out`; the import says on `out` how many records it added and where,
// or lists its refusals on `err` (the first 20, then how many more).
int exportTool(ProgramState& state, const TransferOptions& options, std::ostream& out);
int importTool(ProgramState& state, const TransferOptions& options, std::ostream& out,
               std::ostream& err);

}  // namespace kartei
