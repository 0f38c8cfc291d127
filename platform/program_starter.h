// Passing control to the other program (kartei <-> ixorder) in place of
// this one.
#pragma once

#include <string>

namespace kartei {

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts `program` (found beside this executable) with the same platform
  // options, in place of this process. Returns only by throwing a Failure.
  [[noreturn]] virtual void start(const std::string& program) = 0;
};

}  // namespace kartei
