/*
 * Answers a mode's questions about its options by searching the `given` list from front to back,
 * where a repeated option keeps every occurrence, and turns a command line fault into an exit
 * status.
 */
#include "app/program_mode.h"

#include <unistd.h>

#include <algorithm>

#include "app/run.h"
#include "platform/ground/standard_streams.h"

namespace kartei {

bool ModeCall::has(std::string_view name) const {
  return std::any_of(given.begin(), given.end(),
                     [name](const GivenOption& option) { return option.name == name; });
}

std::optional<std::string> ModeCall::value(std::string_view name) const {
  const std::vector<std::string> all = values(name);
  // back() of an empty vector is undefined, so an option not given returns before it.
  if (all.empty()) return std::nullopt;
  return all.back();
}

std::vector<std::string> ModeCall::values(std::string_view name) const {
  std::vector<std::string> all;
  for (const GivenOption& option : given)
    if (option.name == name) all.push_back(option.value);
  return all;
}

int refuseCommandLine(const std::string& program, const std::string& error) {
  writeMessage(STDERR_FILENO, badCommandLineText(program, error));
  return kExitBadCommandLine;
}

}  // namespace kartei
