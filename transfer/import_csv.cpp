#include "transfer/import_csv.h"

#include <algorithm>
#include <span>

#include "app/database.h"
#include "app/define_database.h"
#include "app/layout_file.h"
#include "platform/files/database_files.h"
#include "platform/files/disk.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"
#include "transfer/csv_reader.h"
#include "transfer/header_check.h"
#include "transfer/row_check.h"
#include "transfer/separator_sniffing.h"
#include "transfer/spooled_rows.h"
#include "transfer/value_conversion.h"

namespace kartei {
namespace {

// No field holds more than 99 characters of at most three bytes each: a
// value far longer than that is refused, and the file read no further.
constexpr std::size_t kLongestValueBytes = 64 * 1024;
constexpr std::size_t kProgressStep = 250;

// The records of the file, the header first, each given to the check it
// answers; the rows that pass are held.
class Import {
 public:
  Import(ProgramState& state, const ImportRequest& request, bool defining, char separator,
         std::string_view firstLine, const ImportProgress& progress)
      : state_(state),
        request_(request),
        defining_(defining),
        separator_(separator),
        progress_(progress),
        conversion_(request.form),
        hint_(separator, firstLine),
        header_(state, request, defining, conversion_, refusals_, hint_),
        rowCheck_(state, defining, conversion_, refusals_, header_) {}

  // Takes the next record of the file; once finished(), nothing more.
  void take(std::span<const std::string> fields, std::size_t count) {
    if (finished_) return;
    ++records_;
    if (records_ == 1)
      takeHeader(fields, count);
    else if (header_.surveying())
      header_.survey(fields, count);
    else
      takeRow(fields, count);
    if (progress_ && records_ % kProgressStep == 0) progress_(records_ - 1, 0);
  }
  bool finished() const { return finished_; }

  // The text could not be read as values: why, where it stopped.
  void refuseText(const CsvReader& reader) {
    const std::size_t line = reader.errorLine();
    const std::string& error = reader.error();
    const std::string place = line > 0 ? "line " + std::to_string(line) + ": " : "";
    if (reader.fault() == CsvFault::LongField)
      refusals_.add(records_ + 1, 0, {},
                    error + ", longer than any field can hold; the file was read no further");
    else if (reader.fault() == CsvFault::MisplacedQuote)
      refusals_.add(
          0, 0, {},
          place + "not " + valuesSeparatedBy(separator_) + " (" + error + ")" + hint_.text());
    else
      refusals_.add(0, 0, {}, place + error + hint_.text());
    finished_ = true;
  }

  // The end of the text: the lengths of a layout being defined settled.
  void end() {
    if (records_ == 0 && !refusals_.any())
      refusals_.add(0, 0, {}, "the file has no header row naming the fields");
    refusals_.amendUndecoded(conversion_);
    if (defining_ && !refusals_.any()) settleLengths();
    header_.end();
  }

  Refusals& refusals() { return refusals_; }
  SpooledRows takeRows() { return std::move(*rows_); }
  std::vector<std::string> takeSuggestion() { return header_.takeSuggestion(); }

 private:
  // Rows are read on once the header has passed, or for a survey.
  void takeHeader(std::span<const std::string> names, std::size_t count) {
    if (!header_.check(names, count)) {
      finished_ = !header_.surveying();
      return;
    }
    rowCheck_.start();
    rows_.emplace(state_, state_.fieldCount);
  }

  void takeRow(std::span<const std::string> fields, std::size_t count) {
    const RowVerdict verdict = rowCheck_.check(records_, fields, count);  // the header is row 1
    finished_ = verdict == RowVerdict::NoRoom;
    // Once anything is refused, nothing is stored: the rows are only checked.
    if (verdict == RowVerdict::Passed && !refusals_.any()) rows_->add(rowCheck_.values());
  }

  // Each field not given a length is as long as its name or its longest
  // value, whichever is longer (so that its heading is never cut).
  void settleLengths() {
    for (int f = 1; f <= state_.fieldCount; ++f) {
      const std::string& name = state_.fieldName(f);
      if (askedLength(request_, name)) continue;
      const std::size_t longest = std::max(rowCheck_.longest(f), name.size());
      state_.setField(f, name,
                      static_cast<int>(std::clamp<std::size_t>(longest, 1, kMaxFieldLength)));
    }
  }

  ProgramState& state_;
  const ImportRequest& request_;
  bool defining_;
  char separator_;
  const ImportProgress& progress_;
  ValueReader conversion_;
  Refusals refusals_;
  SeparatorHint hint_;
  HeaderCheck header_;
  RowCheck rowCheck_;
  std::size_t records_ = 0;  // the records of the file so far, the header included
  bool finished_ = false;
  std::optional<SpooledRows> rows_;  // once the header has passed
};

// Reads the whole text into `import`, or as far as it wants.
void readText(Import& import, const CsvPieces& pieces, const TextStart& start, char separator) {
  CsvReader reader(separator, kLongestValueBytes, kMostFileColumns + 1,
                   [&import](std::span<const std::string> fields, std::size_t count) {
                     import.take(fields, count);
                   });
  bool readable = reader.read(start.bytes);
  if (!start.ended)
    for (std::string_view piece; readable && !import.finished() && !(piece = pieces()).empty();)
      readable = reader.read(piece);
  if (readable && !import.finished()) readable = reader.finish();
  // A text that the import stopped reading is not faulted past that point.
  if (!readable && !import.finished()) import.refuseText(reader);
}

// Opens the database that the import defines, under the lock, with its
// layout in the state; its .HDR is created empty, to be written in the
// change that stores the records (storeNewRecords), and opened in `layout`:
// until then a .HDR of no bytes defines nothing. Files that hold anything
// are refused.
void beginDefinition(ProgramState& state, std::optional<RandomAccessFile>& layout) {
  state.lockDatabase();
  rollBackCutShortChange(state);
  // Another run may have defined it since the file was checked.
  if (isDefined(state))
    failWithDetail(FailureKind::FileAlreadyExists,
                   state.baseName + ".HDR: another run has defined " + state.baseName);
  refuseFilesInTheWay(state);
  writeNewIndex(state);
  openDatabase(state, OpenFor::Define);
  const Disk& disk = state.platform.disk;
  const std::string layoutName = databaseFileName(state.baseName, DatabaseFile::layout);
  const std::filesystem::path layoutPath = disk.pathForCreate(layoutName);
  layout.emplace(disk, layoutPath, fileSubject(layoutName, layoutPath));
}

}  // namespace

ImportOutcome importCsv(ProgramState& state, const CsvPieces& pieces, const ImportRequest& request,
                        const ImportProgress& progress) {
  const bool defining = !isDefined(state);
  if (defining && !request.define)
    failMissingDatabase(state, " (--define defines it from the file's header)");
  if (!defining) openDatabase(state);

  ImportOutcome outcome;
  const TextStart start = readTextStart(pieces);
  const std::optional<char> shown =
      request.separator ? std::nullopt : shownSeparator(start.firstLine);
  outcome.separator = request.separator.value_or(shown.value_or(','));
  outcome.separatorShown = shown.has_value();

  Import import(state, request, defining, outcome.separator, start.firstLine, progress);
  if (!defining && !request.lengths.empty())
    import.refusals().add(0, 0, {},
                          state.baseName +
                              " is defined already: --length gives the lengths of "
                              "a database that --define defines");
  else
    readText(import, pieces, start, outcome.separator);
  import.end();
  if (import.refusals().any()) {
    outcome.refusalCount = import.refusals().count();
    outcome.refusals = import.refusals().take();
    outcome.suggestion = import.takeSuggestion();
    return outcome;
  }
  std::optional<RandomAccessFile> layout;
  if (defining) beginDefinition(state, layout);
  SpooledRows rows = import.takeRows();
  SpooledRows::Records records(rows, state);
  // The one place where the checked rows are stored; a database defined by
  // the import is there with them, in the same change, or not at all.
  const Bytes layoutBytes = defining ? layoutFileContents(state) : Bytes();
  outcome.slots = storeNewRecords(
      state, records,
      layout ? std::optional<NewLayout>(NewLayout{&*layout, layoutBytes}) : std::nullopt);
  if (progress) progress(outcome.slots.size(), outcome.slots.size());
  return outcome;
}

ImportOutcome importCsv(ProgramState& state, std::string_view text, const ImportRequest& request) {
  bool given = false;
  return importCsv(
      state,
      [&]() -> std::string_view {
        if (given) return {};
        given = true;
        return text;
      },
      request);
}

std::string slotsText(const std::vector<int>& slots) {
  std::vector<std::string> runs;
  for (std::size_t i = 0; i < slots.size();) {
    std::size_t j = i;
    while (j + 1 < slots.size() && slots[j + 1] == slots[j] + 1) ++j;
    // Two slots in a row are named one by one, three or more as a run.
    if (j >= i + 2) {
      runs.push_back(std::to_string(slots[i]) + " to " + std::to_string(slots[j]));
      i = j + 1;
    } else {
      runs.push_back(std::to_string(slots[i]));
      ++i;
    }
  }
  std::string text = slots.size() == 1 ? "slot " : "slots ";
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (k > 0) text += k + 1 == runs.size() ? " and " : ", ";
    text += runs[k];
  }
  return text;
}

}  // namespace kartei
