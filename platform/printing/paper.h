// The sheets that rendered printer targets print on.
#pragma once

#include <optional>
#include <string_view>

namespace kartei {

enum class Paper { A4, Letter };

// "a4" or "letter" (either case); nothing for any other name.
std::optional<Paper> paperNamed(std::string_view name);

// "a4" or "letter": the name that paperNamed takes back.
const char* paperName(Paper paper);

// The system's paper size setting (the first word of /etc/papersize), or A4
// when it is missing or names no paper of ours.
Paper systemPaper();

// The sheet's size in inches.
struct SheetSize {
  double width;
  double height;
};
SheetSize sheetSize(Paper paper);

}  // namespace kartei
