// kartei --alter C:NAME [--length FIELD=N]... [--rename OLD=NEW]... [--add FIELD=N]... [--force]
#include <optional>
#include <string_view>
#include <utility>

#include "app/database_modes.h"
#include "app/kartei_modes.h"
#include "app/run.h"
#include "transfer/alter_database.h"
#include "transfer/transfer_modes.h"

namespace kartei {
namespace {

// "OLD=NEW" of --rename, split at the first "=".
std::optional<std::pair<std::string, std::string>> parseRename(const std::string& value) {
  const std::size_t equals = value.find('=');
  // Neither side may be empty, so "=NEW" and "OLD=" are turned down like a text with no "=". A
  // further "=" stays in the new name: "A=B=C" gives "A" and "B=C".
  if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) return std::nullopt;
  return std::pair{value.substr(0, equals), value.substr(equals + 1)};
}

}  // namespace

// Checks the form of the options only; whether the fields exist is found out by alterDatabase,
// once the layout is read. After an error `changes` may be partly filled.
std::string readAlterOptions(const ModeCall& call, AlterOptions& changes) {
  changes.force = call.has("--force");
  // Both lists are read before the loop looks at either error; when both are wrong, the one of
  // --length is returned.
  for (std::string error : {readFieldLengths(call, "--length", changes.lengths),
                            readFieldLengths(call, "--add", changes.additions)})
    if (!error.empty()) return error;
  for (const std::string& value : call.values("--rename")) {
    auto rename = parseRename(value);
    if (!rename) return "--rename wants OLD=NEW, two field names";
    changes.renames.push_back(std::move(*rename));
  }
  if (changes.empty()) return "--alter needs --length, --rename or --add";
  return {};
}

namespace {

int runAlter(const ModeCall& call) {
  return runWithOptions<AlterOptions>(call, readAlterOptions, alterJob);
}

// The entry marked false, --force, stands without a value and is read with call.has.
constexpr ModeOption kOptions[] = {
    {"--length"},
    {"--rename"},
    {"--add"},
    {"--force", false},
};

constexpr std::string_view kUsage[] = {"--alter C:NAME [--length FIELD=N]...",
                                       "[--rename OLD=NEW]... [--add FIELD=N]... [--force]"};

}  // namespace

int alterJob(ProgramState& state, const AlterOptions& changes, MessageWriter& out,
             MessageWriter& err) {
  const AlterOutcome outcome = alterDatabase(state, changes);
  if (!outcome.refusals.empty()) {
    writeRefusals(err, outcome.refusals, outcome.refusals.size());
    // The cuts are checked before the backup names, so a second run with --force can still be
    // refused because those names are taken.
    err << "kartei: nothing altered in " << state.baseName
        << (outcome.wouldCut ? " (--force cuts the values listed)" : "") << "\n";
    return kExitFailure;
  }
  const std::string n = std::to_string(outcome.backup);
  // Drops the drive, "C:ADDR" giving "ADDR"; baseName must have at least those two characters, or
  // substr throws.
  const std::string name = state.baseName.substr(2);
  out << state.baseName << ": altered";
  // Above 0 only with --force, since without it the cuts come back as refusals.
  if (outcome.valuesCut > 0)
    out << ", " << outcome.valuesCut << (outcome.valuesCut == 1 ? " value" : " values") << " cut";
  out << "; the old files are kept as " << name << ".HD" << n << ", " << name << ".IN" << n
      << " and " << name << ".DT" << n << "\n";
  return kExitNormal;
}

const ProgramMode kAlterMode = {
    kAlterOption, kOptions, kUsage,
    "  --alter C:NAME [--length FIELD=N]... [--rename OLD=NEW]... [--add FIELD=N]...\n"
    "                 [--force]\n"
    "                     change field lengths, rename fields, add fields at the end,\n"
    "                     keeping every record and field number (old files kept as\n"
    "                     NAME.HD1, .IN1, .DT1, ...); --force lets a length cut values\n",
    runAlter};

}  // namespace kartei
