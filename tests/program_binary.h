// Running the built programs in headless mode from a test.
#pragma once

#include <filesystem>
#include <string>

namespace kartei::testing {

struct ProgramRun {
  int status = -1;
  std::string screens;  // the --screen-out file
};

// Runs build/<program> in `directory` (its current directory) with the
// arguments, the keys in `keys` and the snapshots written to a file there.
ProgramRun runHeadless(const std::filesystem::path& directory, const std::string& keys,
                       const std::string& arguments = "", const std::string& program = "kartei");

struct ToolRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs build/kartei in `directory` with the arguments of a tool (no keys,
// no terminal), standard input from /dev/null, both outputs captured.
ToolRun runTool(const std::filesystem::path& directory, const std::string& arguments);

// The final screen of a run: its 25 rows.
std::string finalScreen(const std::string& screens);

// The path of a built program.
std::filesystem::path builtProgram(const std::string& program);

}  // namespace kartei::testing
