#include "platform/ground/own_directory.h"

namespace kartei {

std::filesystem::path ownDirectory() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

}  // namespace kartei
