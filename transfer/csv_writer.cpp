#include "transfer/csv_writer.h"

namespace kartei {
namespace {

void appendCsvField(std::string& out, std::string_view field, char separator) {
  const char quoting[] = {separator, '"', '\r', '\n'};
  if (field.find_first_of(std::string_view(quoting, sizeof quoting)) == std::string_view::npos) {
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

void appendCsvRecord(std::string& out, const std::vector<std::string>& fields, char separator) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += separator;
    appendCsvField(out, fields[i], separator);
  }
  out += "\r\n";
}

}  // namespace kartei
