// kartei --repair C:NAME: rebuilds the index from the data records, keeps the
// old one as NAME.BAK, then checks again.
#include "app/database.h"
#include "app/database_modes.h"
#include "app/kartei_modes.h"
#include "app/run.h"
#include "records/index_files.h"
#include "records/index_scan.h"

namespace kartei {
namespace {

int runRepair(const ModeCall& call) {
  return runDatabaseJob(call, [](ProgramState& state, MessageWriter& out, MessageWriter&) {
    return repairJob(state, out);
  });
}

// The files past the layout's bound, and what the repair does with the
// bytes past it: it reads none of them.
void writePastBound(ProgramState& state, MessageWriter& out) {
  const std::string data = dataPastBound(state);
  const std::string dataBound = std::to_string(largestDataFile(state));
  if (!data.empty())
    out << data << ": the repair reads none of the bytes past them and leaves them where they are; "
        << "once they are known to hold nothing, truncate -s " << dataBound
        << " on the file cuts them away\n";
  const std::string index = indexPastBound(state);
  if (!index.empty())
    out << index << ": the repair reads none of the bytes past them, and the old index it keeps "
        << "ends there\n";
}

}  // namespace

int repairJob(ProgramState& state, MessageWriter& out) {
  refuseMissingDatabase(state);
  openDatabase(state, OpenFor::Repair);
  writePastBound(state, out);
  const RepairOutcome outcome = repairDatabase(state);
  for (const RepairOutcome::SetAside& record : outcome.setAside)
    out << state.baseName << ".DTA data record " << record.number
        << (record.cut ? " is cut short by the end of the file" : " is not a record")
        << ": its slot is free, its bytes are set aside in " << outcome.setAsideFile << ": "
        << record.bytes << "\n";
  out << state.baseName << ": index rebuilt with " << outcome.slots
      << " slots; live records kept: " << outcome.kept
      << "; deleted records free: " << outcome.freed
      << "; data records set aside: " << outcome.setAside.size();
  if (!outcome.backup.empty()) out << "; the old index is " << outcome.backup;
  out << "\n";
  return checkJob(state, out);
}

// Its line of the synopsis is --check's.
const ProgramMode kRepairMode = {
    kRepairOption,
    {},
    {},
    "  --repair C:NAME    rebuild its index from the data records (old one kept as NAME.BAK)\n",
    runRepair};

}  // namespace kartei
