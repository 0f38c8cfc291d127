#include "transfer/row_check.h"

#include <algorithm>

#include "console/record_file.h"
#include "records/index_files.h"

namespace kartei {
namespace {

// Records that can still be added to the open database: the free entries
// and the slots left.
std::size_t roomForRecords(ProgramState& state) {
  std::size_t room = static_cast<std::size_t>(kMaxSlots - state.slotCount);
  RecordPass index(*state.indexFile);
  for (int slot = state.firstFreeSlot; slot >= 1 && slot <= state.slotCount; ++slot)
    if (isFreeEntry(index.view(slot))) ++room;
  return room;
}

}  // namespace

RowCheck::RowCheck(ProgramState& state, bool defining, ValueReader& conversion, Refusals& refusals,
                   const HeaderCheck& header)
    : state_(state),
      conversion_(conversion),
      refusals_(refusals),
      header_(header),
      room_(defining ? static_cast<std::size_t>(kMaxSlots) : roomForRecords(state)) {}

void RowCheck::start() {
  for (int f = 1; f <= state_.fieldCount; ++f) rules_.push_back(fieldValueRule(state_, f));
  values_.resize(static_cast<std::size_t>(state_.fieldCount));
  longest_.assign(static_cast<std::size_t>(state_.fieldCount), 0);
}

RowVerdict RowCheck::check(std::size_t row, std::span<const std::string> fields,
                           std::size_t count) {
  if (row - 1 > room_) {
    refusals_.add(row, 0, {},
                  state_.baseName + " has room for only " + countText(room_, "more record") + " (" +
                      std::to_string(kMaxSlots) +
                      " at most); the file was read no "
                      "further");
    return RowVerdict::NoRoom;
  }
  const std::size_t fileColumns = header_.fileColumns();
  if (count != fileColumns) {
    refusals_.add(
        row, 0, {},
        countText(count, "value") + ", but the header names " + countText(fileColumns, "column"));
    return RowVerdict::Refused;
  }
  bool good = true;
  for (int f = 1; f <= state_.fieldCount; ++f) {
    const auto field = static_cast<std::size_t>(f);
    const std::size_t c = header_.columnOfField(f);
    std::string& value = values_[field - 1];
    const std::size_t undecodedBefore = conversion_.undecodedCount();
    std::string fault;
    if (c < fileColumns)
      fault = conversion_.storedOf(fields[c], value);
    else
      value.clear();  // a field that no column names is left blank
    if (fault.empty()) fault = valueFault(f, value);
    if (!fault.empty()) {
      if (c < fileColumns)
        refusals_.addValue(row, c, header_.fileName(c), std::move(fault), conversion_,
                           undecodedBefore);
      good = false;
    }
    longest_[field - 1] = std::max(longest_[field - 1], value.size());
  }
  return good ? RowVerdict::Passed : RowVerdict::Refused;
}

// Why `value` (stored bytes) cannot go into field f, empty when it can; a
// number's decimal sign made a point.
std::string RowCheck::valueFault(int f, std::string& value) const {
  const auto length = static_cast<std::size_t>(state_.fieldLength(f));
  if (value.size() > length)
    return std::to_string(value.size()) + " characters, more than the field's " +
           std::to_string(length);
  if (f == 1 && value.empty()) return "the first field is empty";
  if (f == 1 && kFirstFieldRefused.find(value[0]) != std::string_view::npos)
    return std::string("the first field begins with \"") + value[0] +
           "\", which would mark the record as deleted or as the end of the index";
  // The rule of a numeric field refuses a value that is no number, as typing does.
  if (state_.isNumericField(f))
    return conversion_.numberFault(value, rules_[static_cast<std::size_t>(f - 1)]);
  return {};
}

}  // namespace kartei
