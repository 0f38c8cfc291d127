/*
 * Asks once which records a report takes, then tests one record at a time against the answer.
 * askSelection leaves the field, operator and value in the state, and recordSelected reads them
 * together with the current fieldValues. The record must therefore be split into fieldValues
 * before each test.
 */
#include "reports/selection.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/numbers.h"
#include "records/record_form.h"

namespace kartei {
namespace {

constexpr std::string_view kAllRecords = "X";

int askSelectField(ProgramState& state) {
  for (;;) {
    setInputRule(state, " z", between(1, 12));
    int field = state.fieldNamed(askQuestion(state, "Field to Select on:"));
    if (field != 0) return field;
  }
}

std::string askOperator(ProgramState& state) {
  for (;;) {
    setInputRule(state, "<>", between(1, 2));
    std::string answer = askQuestion(state, "Compare how?   >,<,=,<> ");
    // The range from < to > also holds =, so pairs such as >= or >< can be typed; <> is the one
    // pair accepted, and any other brings the question back.
    if (answer.size() == 1 || answer == "<>") return answer;
  }
}

template <typename T>
bool compare(std::string_view op, const T& a, const T& b) {
  if (op == "=") return a == b;
  if (op == "<>") return a != b;
  if (op == "<") return a < b;
  if (op == ">") return a > b;
  return false;
}

}  // namespace

void askSelection(ProgramState& state) {
  setInputRule(state, "AAaaSSss", exactly(1), Case::upper);
  std::string answer = askQuestion(state, "List All records or Selected (A or S):");
  state.screen.clear();
  if (answer == "A") {
    state.selectField = 1;
    // X lies outside the characters the operator question takes, so no typed operator can be
    // mistaken for it.
    state.compareOperator = kAllRecords;
    state.compareValue = std::string(1, '\0');
    return;
  }
  for (int f = 1; f <= state.fieldCount; ++f) placeField(state, f);
  state.screen.lineEnd();
  state.selectField = askSelectField(state);
  state.compareOperator = askOperator(state);
  // The editor takes no more characters than the field holds.
  const int length = state.fieldLength(state.selectField);
  setInputRule(state, kValueCharacters, between(1, length));
  // A compare value that is no number could not be compared.
  state.inputRule.refuseNonNumber = state.isNumericField(state.selectField);
  state.compareValue = askQuestion(state, "Compared to value:");
}

bool recordSelected(const ProgramState& state) {
  const std::string_view op = state.compareOperator;
  if (op == kAllRecords) return true;
  const std::string_view value = state.fieldValue(state.selectField);
  if (state.isNumericField(state.selectField)) {
    const std::optional<double> number = readStoredNumber(value);
    const std::optional<double> wanted = readFieldNumber(state.compareValue);
    // Both sides are rounded to single before they are compared. A value that yields no number is
    // not selected under any operator, not even <>.
    return number && wanted && compare(op, toSingle(*number), toSingle(*wanted));
  }
  // std::string_view compares bytes as unsigned characters.
  const std::string_view wanted = state.compareValue;
  // Equality looks only at as many characters as were typed, so SMI selects SMITH under =. The
  // order operators take the whole stored value, so SMITH also counts as > SMI.
  if (op == "=" || op == "<>") return compare(op, value.substr(0, wanted.size()), wanted);
  return compare(op, value, wanted);
}

}  // namespace kartei
