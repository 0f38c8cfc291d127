// Writing comma-separated values (RFC 4180): a field that holds a comma, a
// double quote or a line end is put in double quotes, its quotes doubled;
// fields are separated by commas and each record ends in CR LF.
//
//   { "Smith, J.", "say \"hi\"", "" }  ->  "Smith, J.","say ""hi""",\r\n
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kartei {

std::string csvField(std::string_view field);
std::string csvRecord(const std::vector<std::string>& fields);

}  // namespace kartei
