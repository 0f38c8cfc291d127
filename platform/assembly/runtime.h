// The platform of a real run, built from the command line: the drives, the
// printer target, the clock, and either the terminal or headless mode.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/assembly/options.h"
#include "platform/assembly/platform.h"

namespace kartei {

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
