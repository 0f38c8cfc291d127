#include "transfer/alter_database.h"

#include <algorithm>
#include <numeric>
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
// The records are read and written in pieces of about this many bytes.
constexpr std::size_t kAlterPieceBytes = 64 * 1024;
constexpr char kDataTag = journalTag(DatabaseFile::data);
constexpr char kIndexTag = journalTag(DatabaseFile::index);
constexpr char kLayoutTag = journalTag(DatabaseFile::layout);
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

// Notes the values of record `record` (old layout), named by `slot`, that
// the new layout would cut.
void noteCuts(std::string_view record, const Layout& old, const Layout& layout, int slot,
              std::vector<std::string>& cuts) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < old.names.size(); ++i) {
    const auto newLength = static_cast<std::size_t>(layout.lengths[i]);
    const std::string_view value =
        record.substr(position, static_cast<std::size_t>(old.lengths[i]));
    position += value.size();
    if (withoutTrailingBlanks(value).size() > newLength)
      cuts.push_back("slot " + std::to_string(slot) + ": " + old.names[i] + " \"" +
                     utf8OfStored(withoutTrailingBlanks(value)) + "\" would be cut to \"" +
                     utf8OfStored(withoutTrailingBlanks(value.substr(0, newLength))) + "\"");
  }
}

// Appends record `record` (old layout) in the new layout to `out`: each
// value filled with blanks or cut to its new length, a new field blank,
// then the carriage return.
void appendAltered(std::string& out, std::string_view record, const Layout& old,
                   const Layout& layout) {
  std::size_t position = 0;
  for (std::size_t i = 0; i < layout.names.size(); ++i) {
    const auto newLength = static_cast<std::size_t>(layout.lengths[i]);
    const std::size_t oldLength =
        i < old.names.size() ? static_cast<std::size_t>(old.lengths[i]) : 0;
    const std::size_t kept = std::min(oldLength, newLength);
    out.append(record.substr(position, kept));
    out.append(newLength - kept, ' ');
    position += oldLength;
  }
  out += '\r';
}

// Where each data record's entry is, and what the new layout cuts.
struct RecordPlan {
  std::vector<int> slotOf;        // of data record d at d - 1
  std::vector<bool> free;         // whether that entry is free (its record becomes a deleted one)
  std::vector<std::string> cuts;  // every stored value that a length cuts, in slot order
};

// True when the new layout makes a field shorter: only then can it cut.
bool shortensAField(const Layout& old, const Layout& layout) {
  for (std::size_t i = 0; i < old.lengths.size(); ++i)
    if (layout.lengths[i] < old.lengths[i]) return true;
  return false;
}

// Where each record's entry is, and, where a field becomes shorter, what
// every record under the old layout (the state's) would lose. A free
// entry's record is deleted, or bytes a repair set aside, which stay in the
// backup of the .DTA.
RecordPlan planRecords(ProgramState& state, const ScannedEntries& entries, const Layout& old,
                       const Layout& layout) {
  RecordPlan plan;
  plan.slotOf.assign(entries.size(), 0);
  plan.free.assign(entries.size(), false);
  const bool mayCut = shortensAField(old, layout);
  RecordPass data(*state.dataFile);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    const int d = entryDataRecord(entry);
    const auto at = static_cast<std::size_t>(d - 1);
    const int slot = static_cast<int>(i) + 1;
    plan.slotOf[at] = slot;
    plan.free[at] = isFreeEntry(entry);
    if (mayCut && !plan.free[at]) noteCuts(data.view(d), old, layout, slot, plan.cuts);
  }
  return plan;
}

// Rewrites the .DTA in place under the new layout (the state's), its
// records read in pieces just before the new ones are written over them:
// from the last to the first when the records grow, so that no new record
// covers an old one not read yet, else from the first. The new index
// entries go to `entries`, by slot.
class RecordRewrite {
 public:
  RecordRewrite(ProgramState& state, StreamedChange& change, const RecordPlan& plan,
                const Layout& old, const Layout& layout, std::string& entries)
      : state_(state),
        change_(change),
        plan_(plan),
        old_(old),
        layout_(layout),
        entries_(entries),
        places_(state),
        deleted_(deletedRecord(state)),
        oldBytes_(
            static_cast<std::size_t>(std::accumulate(old.lengths.begin(), old.lengths.end(), 1))),
        newBytes_(static_cast<std::size_t>(state.recordLength + 1)) {}

  void run() {
    const int count = static_cast<int>(plan_.slotOf.size());
    const int perPiece = static_cast<int>(
        std::max<std::size_t>(1, kAlterPieceBytes / std::max(oldBytes_, newBytes_)));
    if (newBytes_ > oldBytes_)
      for (int last = count; last >= 1; last -= perPiece)
        rewrite(std::max(1, last - perPiece + 1), last);
    else
      for (int first = 1; first <= count; first += perPiece)
        rewrite(first, std::min(count, first + perPiece - 1));
  }

 private:
  // Data records first to last.
  void rewrite(int first, int last) {
    const auto records = static_cast<std::size_t>(last - first + 1);
    const Bytes read = state_.dataFile->file().readAt(
        static_cast<std::uint64_t>(first - 1) * oldBytes_, records * oldBytes_);
    if (read.size() != records * oldBytes_) fail(FailureKind::DiskMediaError);
    piece_.clear();
    const auto entryBytes = static_cast<std::size_t>(state_.indexEntryLength);
    for (std::size_t r = 0; r < records; ++r) {
      const auto at = static_cast<std::size_t>(first - 1) + r;
      const std::size_t start = piece_.size();
      if (plan_.free[at])
        piece_ += deleted_;
      else
        appendAltered(piece_, std::string_view(read).substr(r * oldBytes_, oldBytes_), old_,
                      layout_);
      const std::string_view record = std::string_view(piece_).substr(start, newBytes_);
      entries_.replace(static_cast<std::size_t>(plan_.slotOf[at] - 1) * entryBytes, entryBytes,
                       places_.entryFor(record, static_cast<int>(at) + 1));
    }
    change_.write(kDataTag, static_cast<std::uint64_t>(first - 1) * newBytes_, piece_);
  }

  ProgramState& state_;
  StreamedChange& change_;
  const RecordPlan& plan_;
  const Layout& old_;
  const Layout& layout_;
  std::string& entries_;
  const EntryPlaces places_;
  const std::string deleted_;
  const std::size_t oldBytes_;  // of a data record, its CR included, under each layout
  const std::size_t newBytes_;
  std::string piece_;
};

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

// `bytes`, then the end record `end` and zeros up to whole blocks: what a
// record file holds from `offset` on.
void writeTail(StreamedChange& change, char tag, std::uint64_t offset, std::string bytes,
               std::string_view end) {
  bytes += end;
  bytes.resize(static_cast<std::size_t>(wholeBlocks(offset + bytes.size()) - offset), '\0');
  change.write(tag, offset, bytes);
}

// Keeps the backups n, then rewrites the three files in place as one change
// of the journal, which saves the old files whole. Files that may only be
// read are refused before anything is written, backups included.
void replaceFiles(ProgramState& state, const RecordPlan& plan, const Layout& old,
                  const Layout& layout, int backup) {
  const Disk& disk = state.platform.disk;
  const std::string layoutName = databaseFileName(state.baseName, DatabaseFile::layout);
  const std::filesystem::path layoutPath = disk.existingPath(layoutName);
  RandomAccessFile layoutFile(disk, layoutPath, fileSubject(layoutName, layoutPath),
                              RandomAccessFile::Mode::OpenExisting);
  for (const RandomAccessFile* file : {&state.dataFile->file(), &state.indexFile->file(),
                                       static_cast<RandomAccessFile*>(&layoutFile)})
    file->requireWritable();
  keepBackups(state, backup);
  useLayout(state, layout);
  const auto count = static_cast<std::uint64_t>(plan.slotOf.size());
  const std::uint64_t dataEnd = count * static_cast<std::uint64_t>(state.recordLength + 1);
  const std::uint64_t indexEnd = count * static_cast<std::uint64_t>(state.indexEntryLength);
  const Bytes layoutBytes = layoutFileContents(state);
  StreamedChange change(*state.journal, {{kDataTag, &state.dataFile->file()},
                                         {kIndexTag, &state.indexFile->file()},
                                         {kLayoutTag, &layoutFile}});
  for (const auto& [tag, length] :
       {std::pair{kDataTag,
                  wholeBlocks(dataEnd + static_cast<std::uint64_t>(state.recordLength + 1))},
        std::pair{kIndexTag,
                  wholeBlocks(indexEnd + static_cast<std::uint64_t>(state.indexEntryLength))},
        std::pair{kLayoutTag, static_cast<std::uint64_t>(layoutBytes.size())}}) {
    change.willWrite(tag, 0, length);
    change.setLength(tag, length, true);
  }
  forgetCheckStamp(state);
  change.begin();
  change.write(kLayoutTag, 0, layoutBytes);
  std::string entries(static_cast<std::size_t>(indexEnd), ' ');
  RecordRewrite(state, change, plan, old, layout, entries).run();
  writeTail(change, kDataTag, dataEnd, {}, dataEndRecord(state));
  writeTail(change, kIndexTag, 0, std::move(entries), indexEndRecord(state));
  change.commit();
}

}  // namespace

AlterOutcome alterDatabase(ProgramState& state, const AlterOptions& changes) {
  AlterOutcome outcome;
  refuseMissingDatabase(state);
  Layout old;
  Layout layout;
  RecordPlan plan;
  {
    // The entries as the opening read them go once the plan is made.
    const ScannedEntries entries = openDatabase(state, OpenFor::Rewrite);
    old = layoutOf(state);
    layout = changedLayout(old, changes, static_cast<std::size_t>(state.halfWidth + 1),
                           outcome.refusals);
    if (!outcome.refusals.empty()) return outcome;
    plan = planRecords(state, entries, old, layout);
  }
  if (!plan.cuts.empty() && !changes.force) {
    outcome.refusals = std::move(plan.cuts);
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
  outcome.valuesCut = static_cast<int>(plan.cuts.size());
  replaceFiles(state, plan, old, layout, outcome.backup);
  return outcome;
}

}  // namespace kartei
