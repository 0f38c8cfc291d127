/*
 * Turns paper names into Paper values and back, finds the system's default sheet and gives sheet
 * sizes in inches. systemPaper puts the first word of /etc/papersize through paperNamed, so both
 * accept the same names.
 */
#include "platform/printing/paper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ground/descriptor.h"

namespace kartei {

std::optional<Paper> paperNamed(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "a4") return Paper::A4;
  if (lower == "letter") return Paper::Letter;
  return std::nullopt;
}

const char* paperName(Paper paper) { return paper == Paper::A4 ? "a4" : "letter"; }

Paper systemPaper() {
  // A few bytes, read without the C++ streams (standard_streams.h).
  char bytes[4096];
  const FileDescriptor fd(::open("/etc/papersize", O_RDONLY | O_CLOEXEC));
  const ssize_t got = fd.isOpen() ? ::read(fd.get(), bytes, sizeof bytes) : 0;
  // A failed open or read leaves an empty view, so the unset buffer is not looked at and the
  // result is A4.
  const std::string_view setting(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
  // The first word of the first line that is no comment ("#").
  constexpr std::string_view kBlanks = " \t\r\n";
  for (std::size_t start = setting.find_first_not_of(kBlanks); start != std::string_view::npos;
       start = setting.find_first_not_of(kBlanks, start)) {
    if (setting[start] != '#')
      return paperNamed(setting.substr(start, setting.find_first_of(kBlanks, start) - start))
          .value_or(Paper::A4);
    // Without a further line end, start becomes npos and the next search gives npos too, which
    // ends the loop.
    start = setting.find('\n', start);
  }
  return Paper::A4;
}

// For A4 this gives about 8.27 by 11.69 inches.
SheetSize sheetSize(Paper paper) {
  // A4 is 210 by 297 millimetres.
  if (paper == Paper::A4) return SheetSize{210 / 25.4, 297 / 25.4};
  return SheetSize{8.5, 11};
}

}  // namespace kartei
