/*
 * Checks the change that a rollback journal saves against the files of its database, and puts the
 * old bytes back when told to. The constructor goes from the journal's bytes alone to the files on
 * the disk: decoding, form, lengths of the opened files, layout, and last how far the writing
 * came. A check returns the text of a fault, empty for none, and the first fault ends the
 * checking, so the later steps rely on what the earlier ones proved and look up tags without
 * testing them again. The files opened while checking stay in files_, and apply() writes through
 * them. apply() does not look at the finding: it is for a Complete one.
 */
#include "platform/files/journal_rollback.h"

#include <algorithm>

#include "platform/files/database_files.h"
#include "platform/ground/failure.h"

namespace kartei {
namespace {

// The bytes that a torn write leaves whole: each holds all of the old or all
// of the new.
constexpr std::uint64_t kSector = 512;

// The DOS name of the file of `baseName` that `tag` names, which must be a tag.
std::string fileNameOf(std::string_view baseName, char tag) {
  // Dereferenced without a test: formFault passes a tag only after looking it up, and the later
  // callers use tags it has passed.
  return databaseFileName(baseName, *fileOfJournalTag(tag));
}

// What is wrong with the lengths of the saved file `file`, named `name`.
std::string lengthFault(const SavedFile& file, const std::string& name, const JournalRules& rules) {
  // Both lengths are bounded here, before layoutAfter sizes a string by the old length of the
  // .HDR.
  const std::uint64_t largest = largestLength(rules, file.tag);
  if (std::max(file.oldLength, file.newLength) <= largest) return {};
  return "it gives " + name + " a length of " + decimal(std::max(file.oldLength, file.newLength)) +
         " bytes, more than any database's (" + decimal(largest) + ")";
}

// What is wrong with `pieces` of the file tagged `tag`, named `name`: each
// within `length` (the file had, for old bytes; has, for written ones), in
// order and apart. `what` names one of them, `whose` the length.
std::string orderFault(const std::vector<SavedPiece>& pieces, char tag, const std::string& name,
                       std::uint64_t length, const std::string& what, const char* whose) {
  std::uint64_t end = 0;
  for (const SavedPiece& piece : pieces) {
    if (piece.tag != tag) continue;
    // Subtracting instead of adding keeps an offset near the top of 64 bits from wrapping round,
    // and makes end() sound afterwards. Within 128 bytes, a piece at 120 may have 8 bytes but not
    // 9.
    if (piece.offset > length || piece.bytes.size() > length - piece.offset)
      return "its " + what + " of " + name + " at " + decimal(piece.offset) + " runs past the " +
             decimal(length) + " bytes " + whose;
    // Pieces may touch: after one from 26 to 52, the next may start at 52 but not at 51.
    if (piece.offset < end)
      return "its " + what + "s of " + name + " overlap or are out of order at " +
             decimal(piece.offset);
    end = piece.end();
  }
  return {};
}

// The old bytes that `pieces` save of the part of `run` within `oldLength`:
// a piece at the run's offset; none when there is no such piece.
std::optional<std::string_view> oldBytesOf(const std::vector<SavedPiece>& pieces,
                                           const SavedPiece& run, std::uint64_t oldLength) {
  // A run wholly past the old length wrote over nothing. That is an empty view, not nullopt, which
  // would mean that old bytes are missing.
  if (run.offset >= oldLength) return std::string_view();
  // With an old length of 128, a run of 20 bytes at 120 needs only 8 old bytes. A longer piece at
  // that offset serves too, cut to what is needed.
  const std::uint64_t length = std::min<std::uint64_t>(run.bytes.size(), oldLength - run.offset);
  for (const SavedPiece& piece : pieces)
    if (piece.tag == run.tag && piece.offset == run.offset && piece.bytes.size() >= length)
      return piece.bytes.substr(0, static_cast<std::size_t>(length));
  return std::nullopt;
}

// What is wrong with the pieces and runs of the file `file`, named `name`:
// the pieces within the old length, the runs within the new one, each in
// order and apart; the bytes that the change cut away among the pieces,
// and the old bytes of each run that it wrote over.
std::string pieceFault(const SavedChange& change, const SavedFile& file, const std::string& name) {
  // The order is proved first, because the walk along the cut below goes through the pieces once
  // and needs them by rising offset.
  std::string fault =
      orderFault(change.pieces, file.tag, name, file.oldLength, "piece", "the file had");
  if (fault.empty())
    fault = orderFault(change.runs, file.tag, name, file.newLength, "run", "the change left it");
  if (!fault.empty()) return fault;
  for (const SavedPiece& run : change.runs)
    if (run.tag == file.tag && !oldBytesOf(change.pieces, run, file.oldLength))
      return "its run of " + name + " at " + decimal(run.offset) +
             " writes over bytes that it does not save";
  // Each piece that reaches `saved` moves it on to its own end. For a cut from 128 to 100, pieces
  // 90 to 110 and 110 to 128 bring it to 128; if the second began at 112, it would stay at 110 and
  // the gap be reported. A file that did not shrink starts at or past its old length and passes at
  // once.
  std::uint64_t saved = file.newLength;  // the cut is saved up to here
  for (const SavedPiece& piece : change.pieces)
    if (piece.tag == file.tag && piece.offset <= saved && piece.end() > saved) saved = piece.end();
  if (saved < file.oldLength)
    return "the bytes of " + name + " from " + decimal(saved) + " to " + decimal(file.oldLength) +
           ", which the change cut away, are not in it";
  return {};
}

// What is wrong with a change for the database `baseName` before its files
// are looked at; empty when nothing is.
std::string formFault(const SavedChange& change, std::string_view baseName,
                      const JournalRules& rules) {
  if (change.name != storedNameOf(baseName))
    return "it was written for the database \"" + printable(change.name) + "\"";
  // The tags accepted so far, which show a file named twice and, after the loop, a piece of a file
  // not named.
  std::string seen;
  for (const SavedFile& file : change.files) {
    if (!fileOfJournalTag(file.tag) || seen.find(file.tag) != std::string::npos)
      return "it names a file by the tag \"" + printable(std::string(1, file.tag)) +
             "\", which is no file or a file named twice";
    seen += file.tag;
    const std::string name = fileNameOf(baseName, file.tag);
    std::string fault = lengthFault(file, name, rules);
    if (fault.empty()) fault = pieceFault(change, file, name);
    if (!fault.empty()) return fault;
  }
  // pieceFault looks only at the tags of named files, so a piece with another tag would pass it
  // unseen. savedFile and apply() look tags up on the strength of this check.
  for (const auto* pieces : {&change.pieces, &change.runs})
    for (const SavedPiece& piece : *pieces)
      if (seen.find(piece.tag) == std::string::npos)
        return "it holds a piece of a file it does not name (\"" +
               printable(std::string(1, piece.tag)) + "\")";
  return {};
}

std::string shapeText(const RecordShape& shape) {
  if (shape == RecordShape{}) return "no layout";
  return "data records of " + decimal(shape.recordBytes) + " bytes and index entries of " +
         decimal(shape.entryBytes);
}

}  // namespace

std::optional<Bytes> layoutOnDisk(const Disk& disk, const std::string& baseName,
                                  const JournalRules& rules, Where where) {
  const std::string name = databaseFileName(baseName, DatabaseFile::layout);
  const std::optional<std::filesystem::path> path = disk.find(name, where);
  if (!path) return std::nullopt;
  const RandomAccessFile file(disk, *path, fileSubject(name, *path),
                              RandomAccessFile::Mode::ReadOnly, where);
  const std::uint64_t size = file.size(where);
  // Tested before the read, so that an overlong file is never brought into memory.
  if (size > rules.largestLayout) return std::nullopt;
  return file.readAt(0, static_cast<std::size_t>(size), where);
}

RecordShape shapeOfLayout(const std::optional<Bytes>& layout, const JournalRules& rules) {
  // No layout gives the same 0 and 0 that a journal records when the .HDR held none, so the two
  // compare equal in shapeFault.
  if (!layout) return {};
  return rules.shapeOf(*layout).value_or(RecordShape{});
}

Rollback::Rollback(const Disk& disk, std::string_view baseName, const JournalRules& rules,
                   std::string_view bytes, RandomAccessFile::Mode mode, Where where)
    : disk_(disk), baseName_(baseName), rules_(rules) {
  if (bytes.empty()) return;
  Decoded decoded = decode(bytes, rules);
  finding_ = {decoded.state, std::move(decoded.fault)};
  if (decoded.state != JournalState::Complete) return;
  // The names and pieces in change_ are still views into `bytes`, which must therefore outlive
  // this object's last use of them, apply() included.
  change_ = std::move(decoded.change);
  std::string fault = formFault(change_, baseName_, rules_);
  if (fault.empty()) fault = openFiles(mode, where);
  if (fault.empty()) fault = shapeFault(where);
  bool done = false;
  // Only a change that its files commit can be finished while its journal still stands. Any other
  // stays Complete, even with every new byte in place, since the emptying of the journal would
  // have committed it.
  if (fault.empty() && change_.byFiles) fault = progressFault(done, where);
  if (!fault.empty())
    finding_ = {JournalState::Refused, std::move(fault)};
  else if (done)
    finding_ = {JournalState::Done, {}};
}

void Rollback::apply(const std::string& journalSubject, Where where) {
  // All files are tested before the first write, so that a read-only one cannot leave the others
  // rolled back without it.
  for (const auto& [tag, file] : files_)
    if (!file.writable())
      failWithDetail(FailureKind::DiskWriteProtect,
                     baseName_ + " stands between two states: a command was cut short, and " +
                         journalSubject + ", which would roll it back, cannot be applied to " +
                         file.subject() + ", which may only be read",
                     where);
  // Writing the pieces first also gives a shortened file its length back, as they cover the part
  // cut away; the truncation then removes what the change appended. Each step sets fixed bytes or
  // a fixed length, so a rollback cut short can be done again from the same journal, which must
  // stay until the flushes are over.
  for (const SavedPiece& piece : change_.pieces)
    files_.at(piece.tag).writeAt(piece.offset, piece.bytes, where);
  for (const SavedFile& saved : change_.files)
    if (auto file = files_.find(saved.tag); file != files_.end())
      file->second.truncateTo(saved.oldLength, where);
  for (auto& [tag, file] : files_) file.flush(where);
}

std::string Rollback::openFiles(RandomAccessFile::Mode mode, Where where) {
  for (const SavedFile& saved : change_.files) {
    const std::string name = fileNameOf(baseName_, saved.tag);
    const std::optional<std::filesystem::path> path = disk_.find(name, where);
    if (!path) {
      // The file stays out of files_, so lengthOf, layoutAfter and apply() each allow for a tag
      // that is not there.
      if (saved.oldLength == 0) continue;
      return name + ", which it would restore to " + decimal(saved.oldLength) +
             " bytes, is missing";
    }
    const RandomAccessFile& file =
        files_.try_emplace(saved.tag, disk_, *path, fileSubject(name, *path), mode, where)
            .first->second;
    const std::uint64_t length = file.size(where);
    // A change cut short may have left any length between the two. For growth from 128 to 154
    // bytes, both ends pass, while 127 and 155 are refused.
    const auto [shortest, longest] = std::minmax(saved.oldLength, saved.newLength);
    if (length < shortest || length > longest)
      return name + " is " + decimal(length) + " bytes long, but the change it would undo left " +
             (shortest == longest
                  ? "it " + decimal(shortest) + " bytes long"
                  : "it between " + decimal(shortest) + " and " + decimal(longest) + " bytes");
  }
  return {};
}

std::uint64_t Rollback::lengthOf(char tag, Where where) const {
  const auto file = files_.find(tag);
  return file == files_.end() ? 0 : file->second.size(where);
}

const SavedFile& Rollback::savedFile(char tag) const {
  // The tag must be one the change names, since the result of the search is not tested.
  return *std::find_if(change_.files.begin(), change_.files.end(),
                       [tag](const SavedFile& file) { return file.tag == tag; });
}

std::string Rollback::progressFault(bool& done, Where where) const {
  // The lengths alone decide for a change without runs; the loop below can only turn `done` to
  // false.
  done = std::all_of(change_.files.begin(), change_.files.end(), [&](const SavedFile& saved) {
    return lengthOf(saved.tag, where) == saved.newLength;
  });
  for (const SavedPiece& run : change_.runs) {
    // An offset, not a count: where the run or the file ends, whichever comes first. For a missing
    // file it is 0, so files_.at is not reached.
    const std::uint64_t length = std::min(lengthOf(run.tag, where), run.end());
    const Bytes found = run.offset < length
                            ? files_.at(run.tag).readAt(
                                  run.offset, static_cast<std::size_t>(length - run.offset), where)
                            : Bytes();
    const std::string_view old = *oldBytesOf(change_.pieces, run, savedFile(run.tag).oldLength);
    for (std::uint64_t at = run.offset, next = 0; at < run.end(); at = next) {
      // The steps end at sector boundaries of the file, not of the run: a run from 500 to 1100 is
      // compared as 500 to 512, 512 to 1024 and 1024 to 1100. Old and new may alternate between
      // sectors, but not mix within one.
      next = std::min(run.end(), (at / kSector + 1) * kSector);
      const auto from = static_cast<std::size_t>(at - run.offset);
      const auto count = static_cast<std::size_t>(next - at);
      const std::string_view held =
          std::string_view(found).substr(std::min(from, found.size()), count);
      const std::string_view before = old.substr(std::min(from, old.size()), count);
      // Bytes past the end of the file are none (a write that the end of
      // the disk cut short).
      const bool holdsNew = held == run.bytes.substr(from, held.size());
      // A file that ends early can match the new bytes as far as it goes, so the full count is
      // asked for as well.
      done = done && holdsNew && held.size() == count;
      // `before` ends at the old length, and what follows it is free. With an old length of 600
      // and a run from 512 to 700, the first 88 bytes must be the old ones and the other 100 may
      // be anything.
      if (!holdsNew && !held.starts_with(before))
        return "the bytes of " + fileNameOf(baseName_, run.tag) + " at " + decimal(at) +
               " are neither those the change found there nor those it wrote: the file was "
               "changed since";
    }
  }
  return {};
}

std::optional<Bytes> Rollback::layoutAfter(Where where) const {
  const auto saved = std::find_if(change_.files.begin(), change_.files.end(),
                                  [](const SavedFile& file) { return file.tag == kLayoutTag; });
  if (saved == change_.files.end()) return layoutOnDisk(disk_, baseName_, rules_, where);
  const auto file = files_.find(kLayoutTag);
  if (file == files_.end()) return std::nullopt;
  Bytes layout = file->second.readAt(0, static_cast<std::size_t>(saved->oldLength), where);
  // When the file is now shorter than it was, zeros fill it up so that replace() finds its
  // offsets. None of them remain, because pieceFault has proved that the pieces cover the part cut
  // away.
  layout.resize(static_cast<std::size_t>(saved->oldLength), '\0');
  for (const SavedPiece& piece : change_.pieces)
    if (piece.tag == kLayoutTag)
      layout.replace(static_cast<std::size_t>(piece.offset), piece.bytes.size(), piece.bytes);
  return layout;
}

std::string Rollback::shapeFault(Where where) const {
  // The layout after the rollback is compared, not the one on the disk, because the change may
  // itself have rewritten the .HDR.
  const RecordShape found = shapeOfLayout(layoutAfter(where), rules_);
  if (found == change_.shape) return {};
  return "it was written for " + shapeText(change_.shape) + ", but " +
         databaseFileName(baseName_, DatabaseFile::layout) + " gives " + shapeText(found);
}

}  // namespace kartei
