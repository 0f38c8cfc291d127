#include "transfer/alter_database.h"

#include <algorithm>
#include <ostream>
#include <set>

#include "app/database.h"
#include "app/layout_file.h"
#include "app/run.h"
#include "console/record_file.h"
#include "console/text_file.h"
#include "platform/files/database_files.h"
#include "platform/files/journal.h"
#include "platform/ground/failure.h"
#include "records/checked_files.h"
#include "records/index_files.h"
#include "transfer/text_codes.h"

namespace kartei {
namespace {

// NAME.HD1 to NAME.HD9: the backups of one database.
constexpr int kLastBackup = 9;
// Each file, the stem of its backups and the most bytes it holds.
struct BackedUp {
  DatabaseFile file;
  std::string_view stem;
  std::uint64_t (*bound)(const ProgramState&);
};
std::uint64_t largestLayoutFile(const ProgramState&) { return TextFileReader::kLargestFile; }
constexpr BackedUp kBackedUp[] = {{DatabaseFile::layout, ".HD", largestLayoutFile},
                                  {DatabaseFile::index, ".IN", largestIndexFile},
                                  {DatabaseFile::data, ".DT", largestDataFile}};

// A layout, field f at index f - 1.
struct Layout {
  std::vector<std::string> names;
  std::vector<int> lengths;
};

Layout layoutOf(const ProgramState& state) {
  Layout layout;
  for (int f = 1; f <= state.fieldCount; ++f) {
    layout.names.push_back(state.fieldName(f));
    layout.lengths.push_back(state.fieldLength(f));
  }
  return layout;
}

void useLayout(ProgramState& state, const Layout& layout) {
  state.fieldCount = static_cast<int>(layout.names.size());
  for (std::size_t i = 0; i < layout.names.size(); ++i)
    state.setField(static_cast<int>(i + 1), layout.names[i], layout.lengths[i]);
  settleRecordLengths(state);
}

std::string quotedName(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string lengthFault(const std::string& option, const std::string& name, int length) {
  if (length >= 1 && length <= kMaxFieldLength) return {};
  return option + " " + name + "=" + std::to_string(length) + ": a field is 1 to " +
         std::to_string(kMaxFieldLength) + " long";
}

std::string nameFault(const std::string& option, const std::string& name) {
  const std::string fault = fieldNameFault(name);
  if (fault.empty()) return {};
  return option + " " + quotedName(name) + ": " + fault;
}

// The layout that `changes` make of `old`, or the reasons it cannot be made.
// `maxFields` is what the definition dialogue takes.
Layout changedLayout(const Layout& old, const AlterOptions& changes, std::size_t maxFields,
                     std::vector<std::string>& refusals) {
  Layout layout = old;
  std::set<std::pair<std::string, std::size_t>> changed;  // option kind, field index
  auto fieldOf = [&](const std::string& option,
                     const std::string& name) -> std::optional<std::size_t> {
    const auto found = std::find(old.names.begin(), old.names.end(), name);
    if (found == old.names.end()) {
      refusals.push_back(option + " " + quotedName(name) + ": the layout has no such field");
      return std::nullopt;
    }
    const auto i = static_cast<std::size_t>(found - old.names.begin());
    if (!changed.emplace(option, i).second) {
      refusals.push_back(option + " " + quotedName(name) + ": the field is changed twice");
      return std::nullopt;
    }
    return i;
  };
  auto refuse = [&](std::string fault) {
    if (!fault.empty()) refusals.push_back(std::move(fault));
    return !fault.empty();
  };
  for (const auto& [name, length] : changes.lengths) {
    const auto i = fieldOf("--length", name);
    if (i && !refuse(lengthFault("--length", name, length))) layout.lengths[*i] = length;
  }
  for (const auto& [name, newName] : changes.renames) {
    const auto i = fieldOf("--rename", name);
    if (!i || refuse(nameFault("--rename", newName))) continue;
    if (isNumericName(name) != isNumericName(newName))
      refusals.push_back("--rename " + name + "=" + newName +
                         ": a field ending in \"#\" is a number field, and a rename keeps it "
                         "one or not one");
    else
      layout.names[*i] = newName;
  }
  for (const auto& [name, length] : changes.additions) {
    const bool badName = refuse(nameFault("--add", name));
    if (refuse(lengthFault("--add", name, length)) || badName) continue;
    layout.names.push_back(name);
    layout.lengths.push_back(length);
  }
  if (layout.names.size() > maxFields)
    refusals.push_back(std::to_string(layout.names.size()) + " fields, more than the " +
                       std::to_string(maxFields) + " a database can have");
  std::set<std::string> seen;
  for (const std::string& name : layout.names)
    if (!seen.insert(name).second)
      refusals.push_back(quotedName(name) + " would be the name of two fields");
  return layout;
}

// The records of the database, each already in the new layout.
struct AlteredRecords {
  std::vector<std::string> records;  // data record d at d - 1, with its CR
  std::vector<std::string> cuts;     // every stored value that a length cuts, in slot order
};

// Record `record` (old layout) in the new layout, its cut values noted.
std::string alteredRecord(std::string_view record, const Layout& old, const Layout& layout,
                          int slot, std::vector<std::string>& cuts) {
  std::string altered;
  std::size_t position = 0;
  for (std::size_t i = 0; i < layout.names.size(); ++i) {
    const auto newLength = static_cast<std::size_t>(layout.lengths[i]);
    if (i >= old.names.size()) {
      altered.append(newLength, ' ');
      continue;
    }
    const std::string_view value =
        record.substr(position, static_cast<std::size_t>(old.lengths[i]));
    position += value.size();
    if (withoutTrailingBlanks(value).size() > newLength)
      cuts.push_back("slot " + std::to_string(slot) + ": " + old.names[i] + " \"" +
                     utf8OfStored(withoutTrailingBlanks(value)) + "\" would be cut to \"" +
                     utf8OfStored(withoutTrailingBlanks(value.substr(0, newLength))) + "\"");
    altered += fillToLength(value, static_cast<int>(newLength));
  }
  return altered + '\r';
}

// Reads every record under the old layout (the state's) and makes it anew.
AlteredRecords alterRecords(ProgramState& state, const ScannedEntries& entries, const Layout& old,
                            const Layout& layout) {
  AlteredRecords altered;
  altered.records.resize(entries.size());
  RecordPass data(*state.dataFile);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    const auto d = static_cast<std::size_t>(entryDataRecord(entry));
    // A free entry's record is deleted, or bytes a repair set aside, which
    // stay in the backup of the .DTA.
    if (isFreeEntry(entry)) continue;
    altered.records[d - 1] = alteredRecord(data.view(static_cast<int>(d)), old, layout,
                                           static_cast<int>(i) + 1, altered.cuts);
  }
  return altered;
}

// The three files, as bytes, under the new layout (the state's).
struct AlteredFiles {
  Bytes layout, index, data;
};

AlteredFiles alteredFiles(const ProgramState& state, const ScannedEntries& entries,
                          std::vector<std::string> records) {
  AlteredFiles files{layoutFileContents(state), {}, {}};
  for (std::string& record : records) {
    if (record.empty()) record = deletedRecord(state);
    files.data += record;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int d = entryDataRecord(entries[i]);
    files.index += indexEntryFor(state, records[static_cast<std::size_t>(d) - 1], d);
  }
  files.index += indexEndRecord(state);
  files.data += dataEndRecord(state);
  files.index.resize(static_cast<std::size_t>(wholeBlocks(files.index.size())), '\0');
  files.data.resize(static_cast<std::size_t>(wholeBlocks(files.data.size())), '\0');
  return files;
}

std::string backupName(const ProgramState& state, std::string_view stem, int n) {
  return state.baseName + std::string(stem) + std::to_string(n);
}

// The number of the next backups: one more than the highest any holds; 0
// when the series is full.
int nextBackup(const ProgramState& state) {
  for (int n = kLastBackup; n >= 1; --n)
    for (const BackedUp& file : kBackedUp)
      if (state.platform.disk.exists(backupName(state, file.stem, n)))
        return n == kLastBackup ? 0 : n + 1;
  return 1;
}

// Copies the three files to their backups n, each durable, none past the
// bound of its kind of file (the opening refused a .DTA or .INX larger than
// its layout holds).
void keepBackups(const ProgramState& state, int n) {
  const Disk& disk = state.platform.disk;
  for (const BackedUp& file : kBackedUp)
    disk.copyFile(databaseFileName(state.baseName, file.file), backupName(state, file.stem, n),
                  file.bound(state));
}

// Keeps the backups n, then rewrites the three files in place as one change
// of the journal. Files that may only be read are refused before anything
// is written, backups included.
void replaceFiles(ProgramState& state, const AlteredFiles& files, int backup) {
  const Disk& disk = state.platform.disk;
  const std::string layoutName = databaseFileName(state.baseName, DatabaseFile::layout);
  const std::filesystem::path layoutPath = disk.existingPath(layoutName);
  RandomAccessFile layoutFile(disk, layoutPath, fileSubject(layoutName, layoutPath),
                              RandomAccessFile::Mode::OpenExisting);
  for (const RandomAccessFile* file : {&state.dataFile->file(), &state.indexFile->file(),
                                       static_cast<RandomAccessFile*>(&layoutFile)})
    file->requireWritable();
  keepBackups(state, backup);
  FileChange change(*state.journal, {{journalTag(DatabaseFile::data), &state.dataFile->file()},
                                     {journalTag(DatabaseFile::index), &state.indexFile->file()},
                                     {journalTag(DatabaseFile::layout), &layoutFile}});
  for (const auto& [tag, bytes] : {std::pair{journalTag(DatabaseFile::data), &files.data},
                                   std::pair{journalTag(DatabaseFile::index), &files.index},
                                   std::pair{journalTag(DatabaseFile::layout), &files.layout}}) {
    change.write(tag, 0, *bytes);
    change.setLength(tag, bytes->size(), true);
  }
  forgetCheckStamp(state);
  change.commit();
}

}  // namespace

AlterOutcome alterDatabase(ProgramState& state, const AlterOptions& changes) {
  AlterOutcome outcome;
  refuseMissingDatabase(state);
  const ScannedEntries entries = openDatabase(state, OpenFor::Rewrite);
  const Layout old = layoutOf(state);
  const Layout layout =
      changedLayout(old, changes, static_cast<std::size_t>(state.halfWidth + 1), outcome.refusals);
  if (!outcome.refusals.empty()) return outcome;
  AlteredRecords altered = alterRecords(state, entries, old, layout);
  if (!altered.cuts.empty() && !changes.force) {
    outcome.refusals = std::move(altered.cuts);
    outcome.wouldCut = true;
    return outcome;
  }
  outcome.backup = nextBackup(state);
  if (outcome.backup == 0) {
    outcome.refusals.push_back(backupName(state, ".HD", kLastBackup) +
                               " and the backups before it are taken: remove the old backups "
                               "(NAME.HDn, NAME.INn, NAME.DTn) that are no longer needed");
    return outcome;
  }
  outcome.valuesCut = static_cast<int>(altered.cuts.size());
  useLayout(state, layout);
  const AlteredFiles files = alteredFiles(state, entries, std::move(altered.records));
  replaceFiles(state, files, outcome.backup);
  return outcome;
}

}  // namespace kartei
