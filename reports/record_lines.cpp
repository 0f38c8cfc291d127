#include "reports/record_lines.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/numbers.h"
#include "platform/ground/ascii.h"

namespace kartei {
namespace {

bool isBlank(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == ' '; });
}

// Entries 0 and entryCount + 1, around the format, count as line breaks.
bool isLineBreak(const ProgramState& state, int j) {
  return j < 1 || j > state.entryCount || state.entryField(j) == 0;
}

void writeValue(ProgramState& state, Device& channel, int field) {
  // The stored value goes out as it stands unless a rule changes it.
  std::string_view value = state.fieldValue(field);
  std::string changed;
  if (state.isNumericField(field)) value = changed = addToTotal(state, std::string(value), field);
  if (state.multiLine) value = changed = squeezeBlanks(std::string(value));
  writeItem(channel, value);
  writeItem(channel, " ");
}

}  // namespace

void writeRecord(ProgramState& state, Device& channel) {
  int lostLines = 0;
  ++state.recordsPrinted;
  for (int j = 1; j <= state.entryCount; ++j) {
    int field = state.entryField(j);
    if (field == 0) {
      writeLineEnd(channel);
      if (isLineBreak(state, j - 1)) {
        // Each carriage return starts a new line on either device.
        for (; lostLines > 0; --lostLines) channel.putChar(kCarriageReturn);
      }
    } else if (isBlank(state.fieldValue(field)) && isLineBreak(state, j + 1)) {
      ++lostLines;
      ++j;  // the line break goes with the field
    } else {
      writeValue(state, channel, field);
    }
  }
  writeLineEnd(channel);
}

std::string addToTotal(ProgramState& state, std::string value, int field) {
  // The trailing blanks go in front, in place.
  const std::size_t kept = value.find_last_not_of(' ') + 1;  // 0 for a blank value
  std::rotate(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(kept), value.end());
  // A value too large to read ends the report as "Overflow"; one that no
  // single holds, or that would carry the total beyond every single, is
  // printed as it stands and left out of the total.
  float& total = state.columnTotal(field);
  const std::optional<double> number = readStoredNumber(value);
  if (!number) return value;
  if (const std::optional<float> sum = singleSum(total, *number)) total = *sum;
  return value;
}

std::string squeezeBlanks(std::string value) {
  auto pairOfBlanks = [](char a, char b) { return a == ' ' && b == ' '; };
  value.erase(std::unique(value.begin(), value.end(), pairOfBlanks), value.end());
  if (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

}  // namespace kartei
