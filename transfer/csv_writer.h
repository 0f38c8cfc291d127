// Writing comma-separated values (RFC 4180), or values separated by another
// character such as ";" or a tab: a field that holds the separator, a
// comma, ";", a tab, a double quote or a line end is put in double quotes,
// its quotes doubled; fields are separated by the separator and each record
// ends in CR LF.
//
//   { "Smith, J.", "say \"hi\"", "" }  ->  "Smith, J.","say ""hi""",\r\n
//   { "A;B", "C" }                      ->  "A;B",C\r\n
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kartei {

// Appends the record of `fields` (UTF-8) to `out`.
void appendCsvRecord(std::string& out, const std::vector<std::string_view>& fields, char separator);

}  // namespace kartei
