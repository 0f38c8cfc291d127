#include "transfer/csv_writer.h"

#include <algorithm>
#include <cstdint>

namespace kartei {
namespace {

constexpr unsigned kBitsOfMask = 64;

constexpr std::uint64_t bitOf(char c) { return std::uint64_t{1} << static_cast<unsigned char>(c); }

// A field that holds any separator that an import would see in a first
// line (a comma, ";" or a tab), not only the one used, is quoted: so the
// written file shows its own separator plainly, and reads back as written.
// The quote and the line ends quote it too. All of them but a separator of
// another kind lie below 64: a bit each of one mask, so that a field costs
// a compare or two for each of its bytes.
constexpr std::uint64_t kQuotingBytes =
    bitOf(',') | bitOf(';') | bitOf('\t') | bitOf('"') | bitOf('\r') | bitOf('\n');

bool needsQuotes(std::string_view field, std::uint64_t quotingBelow64, char separator) {
  return std::any_of(field.begin(), field.end(), [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < kBitsOfMask ? ((quotingBelow64 >> byte) & 1) != 0 : c == separator;
  });
}

void appendCsvField(std::string& out, std::string_view field, std::uint64_t quotingBelow64,
                    char separator) {
  if (!needsQuotes(field, quotingBelow64, separator)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

void appendCsvRecord(std::string& out, const std::vector<std::string_view>& fields,
                     char separator) {
  const std::uint64_t quotingBelow64 =
      kQuotingBytes | (static_cast<unsigned char>(separator) < kBitsOfMask ? bitOf(separator) : 0);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    appendCsvField(out, fields[i], quotingBelow64, separator);
  }
  out += "\r\n";
}

}  // namespace kartei
