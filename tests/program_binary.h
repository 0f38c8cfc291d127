// Running the built programs in headless mode from a test.
#pragma once

#include <filesystem>
#include <string>

namespace kartei::testing {

// The path of a built program.
std::filesystem::path builtProgram(const std::string& program);

struct ProgramRun {
  int status = -1;
  std::string screens;  // the --screen-out file
  std::string output;   // standard output
  std::string errors;   // standard error
};

// Runs `program` in `directory` (its current directory) with the arguments
// (shell words), the keys in `keys` as its key file keys.txt and the
// snapshots written to screens.txt there, on the tests' date (kTestDate,
// through KARTEI_TODAY).
ProgramRun runHeadless(const std::filesystem::path& directory, const std::string& keys,
                       const std::string& arguments = "",
                       const std::filesystem::path& program = builtProgram("kartei"));

struct ToolRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` in `directory` with the arguments of a tool (no keys,
// no terminal), standard input from /dev/null, both outputs captured.
ToolRun runTool(const std::filesystem::path& directory, const std::string& arguments,
                const std::filesystem::path& program = builtProgram("kartei"));

// The final screen of a run: its 25 rows.
std::string finalScreen(const std::string& screens);

// What the shell command writes on its standard output (the tools that
// read printed PDFs back, for one).
std::string outputOf(const std::string& command);

}  // namespace kartei::testing
