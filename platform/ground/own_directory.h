// Where the running program's executable lies: the other programs of the
// package (ixorder, kartei, kartei-print) are found beside it.
#pragma once

#include <filesystem>

namespace kartei {

// The directory of the running program's executable; the current directory
// when the system does not tell it.
std::filesystem::path ownDirectory();

}  // namespace kartei
