#include "transfer/csv_writer.h"

#include <algorithm>

namespace kartei {
namespace {

void appendCsvField(std::string& out, std::string_view field, char separator) {
  const bool quoted = std::any_of(field.begin(), field.end(), [separator](char c) {
    return c == separator || c == '"' || c == '\r' || c == '\n';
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
