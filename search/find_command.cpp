/*
 * Runs the dialogue that finds records by the contents of one field, looping over a field
 * question, a text question and a walk through the index. The questions leave searchField,
 * searchText, searchPrefix and fullScan in ProgramState and the walk reads them there, so the
 * field must be chosen before the text, whose greatest length depends on it. The walk takes a
 * candidate from the index, reads its data record and shows it if the value matches.
 */
#include "search/find_command.h"

#include "console/line_editor.h"
#include "records/index_files.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr char kFullScanMark = '>';
constexpr int kHintRow = 24;

// Shows each matching record in index order until the user stops or the
// index runs out. currentSlot follows every candidate, matching or not.
void runSearch(ProgramState& state) {
  // Without this a second search would go on from where the last one stopped.
  state.nextSlot = 1;
  RecordPass index(*state.indexFile);
  RecordPass data(*state.dataFile);
  while (std::optional<SearchCandidate> candidate = nextCandidate(state, index)) {
    state.currentSlot = candidate->slot;
    if (!matchesSearch(state, data, candidate->dataRecord)) continue;
    showRecord(state);
    setInputRule(state, "SSss", upTo(1), Case::upper);
    if (askPressEnter(state, "'S' to Stop, or") == "S") return;
  }
}

}  // namespace

void findCommand(ProgramState& state) {
  for (;;) {
    state.screen.clear();
    if (chooseSearchField(state).empty()) return;
    if (askSearchText(state).empty()) return;
    runSearch(state);
  }
}

std::string chooseSearchField(ProgramState& state) {
  for (int f = 1; f <= state.fieldCount; ++f) placeField(state, f);
  std::string answer = askShortText(state, "FIELD TO SEARCH:");
  if (answer.empty()) return answer;
  int field = state.fieldNamed(answer);
  if (field == 0) return waitForEnter(state, "FIELD UNKNOWN.");
  state.searchField = field;
  return answer;
}

std::string askSearchText(ProgramState& state) {
  state.screen.moveTo(kHintRow, 1);
  state.screen.putText("'>xxx' scans full field. (slow)");
  const int length = state.fieldLength(state.searchField);
  setInputRule(state, kValueCharacters, between(1, length));
  std::string answer = askQuestion(state, "Look for:");
  state.fullScan = answer.starts_with(kFullScanMark);
  // ">SM" searches for "SM"; the mark counts towards the length, so a field of 5 leaves 4
  // characters to look for. ">" alone gives the empty text, which every value contains, so every
  // record is shown.
  state.searchText = state.fullScan ? answer.substr(1) : answer;
  // After ">" alone the old prefix stays; a full scan does not use it.
  if (!state.searchText.empty()) state.searchPrefix = state.searchText.substr(0, 2);
  return answer;
}

std::optional<SearchCandidate> nextCandidate(ProgramState& state, RecordPass& index) {
  for (int slot = state.nextSlot; slot <= state.slotCount; ++slot) {
    std::string_view entry = index.view(slot);
    if (state.fullScan || entryPrefixAgrees(entry, state.searchField, state.searchPrefix)) {
      // Moved before returning, so a candidate that then fails matchesSearch is not offered again.
      state.nextSlot = slot + 1;
      return SearchCandidate{slot, entryDataRecord(entry)};
    }
  }
  return std::nullopt;
}

bool matchesSearch(ProgramState& state, RecordPass& data, int dataRecord) {
  const std::string_view record = data.view(dataRecord);
  const std::string_view value = fieldInRecord(state, record, state.searchField);
  // The prefix only narrows the choice: looking for "SMITH", an entry for "SMALL" agrees on "SM"
  // and is turned down here.
  const bool matches = state.fullScan ? value.find(state.searchText) != std::string_view::npos
                                      : value.starts_with(state.searchText);
  if (matches) splitRecord(state, record);
  return matches;
}

}  // namespace kartei
