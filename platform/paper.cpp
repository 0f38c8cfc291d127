/*
 * Finds a paper size by its name, without regard to case, or from the system's setting, and gives
 * its sheet measures.
 */
#include "platform/paper.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

namespace kartei {

std::optional<Paper> paperNamed(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "a4") return Paper::A4;
  if (lower == "letter") return Paper::Letter;
  return std::nullopt;
}

Paper systemPaper() {
  std::ifstream setting("/etc/papersize");
  std::string name;
  // Lines that begin with "#" are comments.
  while (setting >> name && name.front() == '#') setting.ignore(4096, '\n');
  // A missing file leaves the name empty, which like an unknown size ends as A4.
  return paperNamed(name).value_or(Paper::A4);
}

// Width and height in inches, upright; A4 comes to about 8.27 by 11.69.
SheetSize sheetSize(Paper paper) {
  // A4 is 210 by 297 millimetres.
  if (paper == Paper::A4) return SheetSize{210 / 25.4, 297 / 25.4};
  return SheetSize{8.5, 11};
}

}  // namespace kartei
