#include "transfer/csv_writer.h"

#include <algorithm>

namespace kartei {
namespace {

// A field that holds any separator that an import would see in a first
// line (a comma, ";" or a tab), not only the one used, is quoted: so the
// written file shows its own separator plainly, and reads back as written.
void appendCsvField(std::string& out, std::string_view field, char separator) {
  const bool quoted = std::any_of(field.begin(), field.end(), [separator](char c) {
    return c == separator || c == ',' || c == ';' || c == '\t' || c == '"' || c == '\r' ||
           c == '\n';
  });
  if (!quoted) {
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
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    appendCsvField(out, fields[i], separator);
  }
  out += "\r\n";
}

}  // namespace kartei
