// Passing control to the other program (kartei <-> ixorder) in place of
// this one.
#pragma once

#include <optional>
#include <string>

#include "platform/files/disk.h"

namespace kartei {

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts `program` (found beside this executable) with the same platform
  // options, in place of this process, handing `lock` on to it when there
  // is one, so that the database stays locked across the exec. Returns only
  // by throwing a Failure.
  [[noreturn]] virtual void start(const std::string& program,
                                  std::optional<DatabaseLock>& lock) = 0;
};

}  // namespace kartei
