#include "records/record_choice.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "console/line_editor.h"
#include "console/numbers.h"
#include "console/record_file.h"
#include "platform/ground/failure.h"
#include "records/index_files.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr std::string_view kRecordQuestion = "KEY or #n,*,+,-,\\ ";
// Room for "#" and four digits, whatever the first field's length.
constexpr int kShortestRecordAnswer = 5;

// The slot that the text after "#" names, or 0 when it names none. A number
// beyond every slot, even one too large to be read at all, is simply not
// found; rounding is done only for numbers that can be slots.
int numberedSlot(std::string_view text) {
  const std::optional<double> value = readNumberInRange(text);
  if (!value || *value < 0.5 || *value >= kMaxSlots + 0.5) return 0;
  return roundToInteger(*value);
}

// The first live entry in index order whose data record begins with `key`.
// Only entries whose kept prefix agrees with the key have their record read.
int keySlot(ProgramState& state, const std::string& key) {
  RecordPass index(*state.indexFile);
  RecordPass data(*state.dataFile);
  for (int slot = 1; slot <= state.slotCount; ++slot) {
    std::string_view entry = index.view(slot);
    if (isFreeEntry(entry) || !entryPrefixAgrees(entry, 1, key)) continue;
    if (data.view(entryDataRecord(entry)).starts_with(key)) return slot;
  }
  return 0;
}

int answeredSlot(ProgramState& state, const std::string& answer) {
  if (answer == "+") return state.currentSlot + 1;
  if (answer.starts_with('#')) return numberedSlot(std::string_view(answer).substr(1));
  if (answer == "-") return state.currentSlot - 1;
  if (answer == "\\") return state.slotCount;
  if (answer == "*") return state.currentSlot;
  return keySlot(state, answer);
}

}  // namespace

std::string askRecord(ProgramState& state) {
  // A key is a value of the first field: it takes the letters a record does.
  setInputRule(state, kValueCharacters,
               upTo(std::max(state.fieldLength(1), kShortestRecordAnswer)));
  return askQuestion(state, kRecordQuestion);
}

int findRecord(ProgramState& state, const std::string& answer) {
  int slot = answeredSlot(state, answer);
  if (slot < 1 || slot > state.slotCount) {
    state.chosenSlot = 0;
    // Under the record question's rule: what is typed here is ignored.
    askPressEnter(state, "RECORD NOT FOUND.");
    return 0;
  }
  state.chosenSlot = state.currentSlot = slot;
  return slot;
}

void showChosenRecord(ProgramState& state) {
  loadRecord(state, entryDataRecord(readIndexEntry(state, state.chosenSlot)));
  showRecord(state);
}

void forEachChosenRecord(ProgramState& state, const std::function<void(ProgramState&)>& step) {
  for (;;) {
    std::string answer = askRecord(state);
    if (answer.empty()) return;
    if (findRecord(state, answer) != 0) step(state);
  }
}

}  // namespace kartei
