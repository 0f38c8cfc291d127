#include "transfer/separator_sniffing.h"

#include <algorithm>

namespace kartei {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The first line is looked at for its separator within this many bytes.
constexpr std::size_t kFirstLineBytes = 64 * 1024;
// The separators a first line may show, and that a refusal may suggest.
constexpr std::string_view kKnownSeparators = ",;\t";

std::string separatorOption(char separator) {
  return separator == '\t' ? "--separator '\\t'" : std::string("--separator '") + separator + "'";
}

}  // namespace

// Lines with nothing on them are no rows: the first line that holds
// anything is the header, and shows the separator.
TextStart readTextStart(const CsvPieces& pieces) {
  TextStart start;
  auto headerStart = [&start] {
    return std::min(start.bytes.find_first_not_of("\r\n"), start.bytes.size());
  };
  while (start.bytes.find_first_of("\r\n", headerStart()) == std::string::npos &&
         start.bytes.size() - headerStart() < kFirstLineBytes) {
    const std::string_view piece = pieces();
    if (piece.empty()) {
      start.ended = true;
      break;
    }
    start.bytes += piece;
  }
  if (std::string_view(start.bytes).starts_with(kByteOrderMark))
    start.bytes.erase(0, kByteOrderMark.size());
  const std::size_t header = headerStart();
  start.firstLine = start.bytes.substr(
      header, std::min(start.bytes.find_first_of("\r\n", header) - header, kFirstLineBytes));
  return start;
}

std::optional<char> shownSeparator(std::string_view firstLine) {
  // What stands in double quotes is a value, whatever it holds.
  bool comma = false;
  bool semicolon = false;
  bool tab = false;
  bool quoted = false;
  for (char c : firstLine) {
    quoted = quoted != (c == '"');
    comma |= !quoted && c == ',';
    semicolon |= !quoted && c == ';';
    tab |= !quoted && c == '\t';
  }
  if (comma || semicolon == tab) return std::nullopt;
  return semicolon ? ';' : '\t';
}

std::string separatorName(char separator) {
  return separator == '\t' ? "a tab" : std::string("\"") + separator + "\"";
}

std::string valuesSeparatedBy(char separator) {
  if (separator == ',') return "comma-separated values";
  return "values separated by " + (separator == '\t' ? "tabs" : separatorName(separator));
}

SeparatorHint::SeparatorHint(char separator, std::string_view firstLine) {
  for (char other : kKnownSeparators)
    if (other != separator && firstLine.find(other) != std::string_view::npos) {
      other_ = other;
      break;
    }
}

std::string SeparatorHint::text() const {
  if (!other_) return {};
  return "; the first line holds " + separatorName(*other_) + ": " + separatorOption(*other_) +
         " reads " + valuesSeparatedBy(*other_);
}

bool SeparatorHint::heldBy(std::string_view name) const {
  return other_ && name.find(*other_) != std::string_view::npos;
}

}  // namespace kartei
