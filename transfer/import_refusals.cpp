/*
 * Collects the refusals of an import and words them for the user. Refusals of values come through
 * addValue, which passes on to add only the first one with undecodable bytes and remembers its
 * place in the list. amendUndecoded later completes that entry from the reader's count, so it has
 * to run once, after the last value and before take() moves the list out.
 */
#include "transfer/import_refusals.h"

namespace kartei {
namespace {

// The refusals listed; the rest are counted.
constexpr std::size_t kRefusalsKept = 100;

}  // namespace

std::string ImportRefusal::text() const {
  std::string place;
  if (row > 0) place = "row " + std::to_string(row);
  // A column needs a row above 0, since its text begins with the comma that follows the row.
  if (column > 0) place += ", column " + std::to_string(column) + " (" + columnName + ")";
  return place.empty() ? reason : place + ": " + reason;
}

std::optional<std::size_t> Refusals::add(std::size_t row, std::size_t column,
                                         std::string columnName, std::string reason) {
  ++count_;
  if (list_.size() >= kRefusalsKept) return std::nullopt;
  list_.push_back({row, column, std::move(columnName), std::move(reason)});
  return list_.size() - 1;
}

void Refusals::addValue(std::size_t row, std::size_t column, std::string columnName,
                        std::string reason, const ValueReader& reader,
                        std::size_t undecodedBefore) {
  const bool undecoded = reader.undecodedCount() > undecodedBefore;
  // An earlier value was already refused for this, so the refusal is neither listed nor counted;
  // the reader's own count keeps it.
  if (undecoded && undecodedBefore > 0) return;
  const std::optional<std::size_t> place =
      add(row, column + 1, std::move(columnName), std::move(reason));
  // Stays empty when the list was already full, and amendUndecoded then changes nothing.
  if (undecoded) undecodedRefusal_ = place;
}

void Refusals::amendUndecoded(const ValueReader& reader) {
  if (reader.undecodedCount() == 0 || !undecodedRefusal_) return;
  // The listed value is itself in the count: 5 undecoded values give "and 4 more values like it".
  const std::size_t more = reader.undecodedCount() - 1;
  list_[*undecodedRefusal_].reason +=
      reader.encodingHint() +
      (more > 0 ? "; and " + countText(more, "more value") + " like it" : "");
}

std::string countText(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace kartei
