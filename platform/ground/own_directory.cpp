#include "platform/ground/own_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace kartei {

std::filesystem::path ownDirectory() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? currentDirectory() : self.parent_path();
}

std::filesystem::path currentDirectory() {
  // Asked of the system directly: the C++ library's own asking is code
  // that a start would otherwise map for this alone.
  const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
  return path ? std::filesystem::path(path.get()) : std::filesystem::path(".");
}

}  // namespace kartei
