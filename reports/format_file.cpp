#include "reports/format_file.h"

#include <algorithm>
#include <charconv>

#include "console/device.h"
#include "console/text_file.h"

namespace kartei {
namespace {

constexpr std::string_view kFormatExtension = ".RPT";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The entry an item stands for: a whole number from 0 to fieldCount.
std::optional<int> entryOf(std::string_view item, int fieldCount) {
  if (item.empty() || !std::all_of(item.begin(), item.end(), isDigit)) return std::nullopt;
  int value = 0;
  if (std::from_chars(item.data(), item.data() + item.size(), value).ec != std::errc{} ||
      value > fieldCount)
    return std::nullopt;
  return value;
}

}  // namespace

std::string formatFileName(const ProgramState& state, std::string_view name) {
  return state.baseName.substr(0, 2) + std::string(name) + std::string(kFormatExtension);
}

std::optional<std::vector<int>> readFormatFile(const ProgramState& state, std::string_view name) {
  TextFileReader file(state.platform.disk, formatFileName(state, name));
  std::vector<int> entries;
  while (!file.atEndOfText()) {
    if (entries.size() == static_cast<std::size_t>(kMaxEntries)) return std::nullopt;
    // Taken as the item's characters, so that a sign, a point or a letter is
    // seen, not rounded or cut away.
    std::optional<int> entry = entryOf(file.readNumberItem(), state.fieldCount);
    if (!entry) return std::nullopt;
    entries.push_back(*entry);
  }
  return entries;
}

void saveFormat(const ProgramState& state, std::string_view name) {
  TextFileWriter file(state.platform.disk, formatFileName(state, name));
  for (int j = 1; j <= state.entryCount; ++j) {
    writeItem(file, state.entryField(j));
    writeLineEnd(file);
  }
  file.close();
}

}  // namespace kartei
