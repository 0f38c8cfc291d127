// Where the running program is: the directory of its executable (the other
// programs of the package, ixorder, kartei and kartei-print, are found
// beside it) and its current directory.
#pragma once

#include <filesystem>

namespace kartei {

// The directory of the running program's executable; the current directory
// when the system does not tell it.
std::filesystem::path ownDirectory();

// The current directory as an absolute path; "." when the system cannot
// tell it (a directory removed meanwhile), which still names it.
std::filesystem::path currentDirectory();

}  // namespace kartei
