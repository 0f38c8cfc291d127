/*
 * Turns the bytes of a journal into a SavedChange and writes single pieces in the form the decoder
 * reads back. Decoding goes from the outside in: length, mark stem and checksum first, then the
 * version, then the fields in order. A failure before the checksum matches gives Partial, and one
 * after it gives Refused. Complete means here only that the bytes are well formed: the name,
 * shape, tags and file lengths are handed on unchecked. The limits on counts and sizes come from
 * the JournalRules passed in.
 */
#include "platform/files/journal_bytes.h"

#include <cctype>
#include <optional>

#include "platform/files/sealed_fields.h"

namespace kartei {
namespace {

// The last release's journal, without commit point and runs: rolled back as
// before.
constexpr std::string_view kFormerMark = "KARTEIJ2";
constexpr std::string_view kMarkStem = "KARTEIJ";  // the mark of every version
constexpr std::size_t kLargestName = 8;            // a DOS name
// Must stay the sum of what putPieceHead writes, since largestJournal counts with it.
constexpr std::uint64_t kPieceHeadBytes = kTagBytes + kLengthBytes + kCountBytes;

// The most pieces a journal of `fileCount` files may hold.
std::uint64_t largestPieceCount(const JournalRules& rules, std::uint64_t fileCount) {
  // Widened before the 1 is added, so that a count of 4294967295 does not wrap to 0. With 1000
  // records and 3 files the limit is 3 * 1001 = 3003.
  return fileCount * (static_cast<std::uint64_t>(rules.largestRecordCount) + 1);
}

std::uint64_t largestLength(const JournalRules& rules, DatabaseFile file) {
  switch (file) {
    case DatabaseFile::data:
      return rules.largestData;
    case DatabaseFile::index:
      return rules.largestIndex;
    case DatabaseFile::layout:
      return rules.largestLayout;
  }
  return 0;
}

Decoded refusedFor(std::string fault) { return {JournalState::Refused, std::move(fault), {}}; }

// Reads a count of pieces (or runs) and as many of them into `into`; a
// count beyond `largest` is the fault "it holds N `what`, more than ...".
std::string readPieces(FieldReader& reader, std::uint64_t largest, const char* what,
                       std::vector<SavedPiece>& into) {
  // A count that could not be read whole gives no fault here: the loop is skipped, and decode
  // refuses the journal by its own check of the reader.
  const std::uint64_t count = reader.number(kCountBytes);
  if (reader.sound() && count > largest)
    return "it holds " + decimal(count) + " " + what + ", more than any change of the files " +
           "it names saves (" + decimal(largest) + ")";
  for (auto left = count; left > 0 && reader.sound(); --left) {
    SavedPiece piece{};
    piece.tag = static_cast<char>(reader.number(kTagBytes));
    piece.offset = reader.number(kLengthBytes);
    piece.bytes = reader.take(reader.number(kCountBytes));
    into.push_back(piece);
  }
  return {};
}

}  // namespace

// Leaves the bytes to the caller, who must append exactly `length` of them; `length` has to fit in
// kCountBytes.
void putPieceHead(std::string& out, char tag, std::uint64_t offset, std::uint64_t length) {
  out += tag;
  putNumber(out, offset, kLengthBytes);
  putNumber(out, length, kCountBytes);
}

void putPiece(std::string& out, char tag, std::uint64_t offset, std::string_view bytes) {
  putPieceHead(out, tag, offset, bytes.size());
  out += bytes;
}

Decoded decode(std::string_view bytes, const JournalRules& rules) {
  // Also keeps the subtraction below from going under zero.
  if (bytes.size() < kMarkStem.size() + kChecksumBytes) return {JournalState::Partial, {}, {}};
  const std::string_view body = bytes.substr(0, bytes.size() - kChecksumBytes);
  FieldReader checksum(bytes.substr(body.size()));
  if (!body.starts_with(kMarkStem) || checksum.number(kChecksumBytes) != checksumOf(body))
    return {JournalState::Partial, {}, {}};
  const bool former = body.starts_with(kFormerMark);
  if (!former && !body.starts_with(kJournalMark))
    return refusedFor("it was written by another version of kartei (\"" +
                      printable(body.substr(0, kJournalMark.size())) + "\")");
  // Skips either mark by the length of the current one, so the two must be equally long.
  FieldReader reader(body.substr(kJournalMark.size()));
  SavedChange change;
  change.name = reader.take(reader.number(kNameLengthBytes));
  change.shape.recordBytes = static_cast<std::uint32_t>(reader.number(kShapeBytes));
  change.shape.entryBytes = static_cast<std::uint32_t>(reader.number(kShapeBytes));
  // A former journal has no such field; 0 stands for its commit by emptying, and its runs stay
  // empty.
  const std::uint64_t commitPoint = former ? 0 : reader.number(kCommitPointBytes);
  if (reader.sound() && commitPoint > 1)
    return refusedFor("its commit point is " + decimal(commitPoint) + ", neither 0 nor 1");
  change.byFiles = commitPoint == 1;
  for (auto files = reader.number(kFileCountBytes); files > 0 && reader.sound(); --files) {
    SavedFile file{};
    file.tag = static_cast<char>(reader.number(kTagBytes));
    file.oldLength = reader.number(kLengthBytes);
    file.newLength = reader.number(kLengthBytes);
    change.files.push_back(file);
  }
  // Counted from the files listed, so a journal that lists none may hold no piece.
  const std::uint64_t largest = largestPieceCount(rules, change.files.size());
  std::string fault = readPieces(reader, largest, "pieces", change.pieces);
  if (fault.empty() && !former) fault = readPieces(reader, largest, "runs", change.runs);
  if (!fault.empty()) return refusedFor(std::move(fault));
  if (reader.sound() && !change.byFiles && !change.runs.empty())
    return refusedFor("it holds runs of written bytes, but its emptying commits it");
  // Catches both fields that run past the end and bytes left over after the last run.
  if (!reader.sound() || !reader.atEnd())
    return refusedFor("its fields do not fill its " + decimal(bytes.size()) +
                      " bytes as those of a journal do");
  return {JournalState::Complete, {}, change};
}

// A tag of no database file gives 0, so no length above zero is within its limit.
std::uint64_t largestLength(const JournalRules& rules, char tag) {
  const std::optional<DatabaseFile> file = fileOfJournalTag(tag);
  return file ? largestLength(rules, *file) : 0;
}

std::uint64_t largestJournal(const JournalRules& rules) {
  // The written bytes of all runs together are bounded by kLargestCopiedChange, so they are added
  // once and not for each file.
  std::uint64_t bytes = kJournalMark.size() + kNameLengthBytes + kLargestName + 2 * kShapeBytes +
                        kCommitPointBytes + kFileCountBytes + 2 * kCountBytes + kChecksumBytes +
                        kLargestCopiedChange;
  for (DatabaseFile file : kDatabaseFiles)
    bytes += kTagBytes + 2 * kLengthBytes + largestLength(rules, file) +
             2 * largestPieceCount(rules, 1) * kPieceHeadBytes;
  return bytes;
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

std::string printable(std::string_view bytes) {
  std::string text;
  // The cast is needed because isprint is undefined for a negative char; a byte such as 0x07
  // becomes '?'.
  for (char c : bytes) text += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  return text;
}

}  // namespace kartei
