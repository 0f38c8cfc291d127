// The names of the system's files: a DOS name is 1 to 8 characters,
// optionally a "." and 1 to 3 characters, each a letter, a digit or one of
// !#$%&'()-@^_`{}~ ("STOCK.HDR", "PRT.CTL"). A pattern has the same shape
// and may hold "*" and "?" too ("*.HDR", "ST??").
#pragma once

#include <string_view>

namespace kartei {

// True when `name` ("NAME" or "NAME.EXT", no drive) is a valid DOS name.
bool isDosName(std::string_view name);

// True when `pattern` (no drive) is a DOS name that may hold "*" and "?".
bool isDosPattern(std::string_view pattern);

// True when `fileName`, a DOS name in capitals, matches `pattern`, in
// capitals too, as DOS compares them: part by part (the name, then the
// extension) over the part's full width, "*" standing for "?" up to the end
// of its part and "?" for any character, also the blank that fills a short
// part ("ST??" matches "STO", "*" matches no name with an extension).
bool matchesPattern(std::string_view pattern, std::string_view fileName);

}  // namespace kartei
