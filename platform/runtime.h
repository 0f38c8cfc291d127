// The platform of a real run, built from the command line: the drives, the
// printer target, the clock, and either the terminal or headless mode.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/options.h"
#include "platform/platform.h"

namespace kartei {

// The directory of the running program's executable (where the other
// program and kartei-print are found); the current directory when
// the system does not tell it.
std::filesystem::path ownDirectory();

class PlatformRuntime {
 public:
  explicit PlatformRuntime(PlatformOptions options);
  ~PlatformRuntime();
  PlatformRuntime(const PlatformRuntime&) = delete;
  PlatformRuntime& operator=(const PlatformRuntime&) = delete;

  Platform& platform() { return *platform_; }

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  std::unique_ptr<Platform> platform_;
};

}  // namespace kartei
