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

// The final screen of a run: its 25 rows.
std::string finalScreen(const std::string& screens);

// What the shell command writes on its standard output (the tools that
// read printed PDFs back, for one).
std::string outputOf(const std::string& command);

// The path of a built program.
std::filesystem::path builtProgram(const std::string& program);

}  // namespace kartei::testing
