// Running the built programs in headless mode from a test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

struct ModeRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` in `directory` with the arguments of a tool (no keys,
// no terminal), standard input from /dev/null, both outputs captured.
ModeRun runMode(const std::filesystem::path& directory, const std::string& arguments,
                const std::filesystem::path& program = builtProgram("kartei"));

// kartei running in `directory` in the background on keys fed through a
// pipe, so that a test can hold it at a question while another run starts.
// Its snapshots go to background.txt there, its standard error to
// background-errors.txt; the run is ended (its pipe closed) at the latest
// when this goes.
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& directory, const std::string& keys);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  void type(const std::string& keys);
  // Waits (at most twenty seconds) until the run has written `count`
  // snapshots; false when it has not by then.
  bool waitForSnapshots(int count) const;
  // Closes the keys' pipe and waits for the run: its exit status, or -1.
  int finish();

 private:
  int snapshotCount() const;

  std::filesystem::path directory_;
  FILE* pipe_ = nullptr;
};

// The final screen of a run: its 25 rows.
std::string finalScreen(const std::string& screens);
// The lines of `text` (the rows of a screen), without their line ends.
std::vector<std::string> linesOf(const std::string& text);
// The header lines of the snapshots in `screens` ("--- screen 1 beeps 0
// cursor 25,33 ---"), the final one's included.
std::vector<std::string> snapshotHeaders(const std::string& screens);

// What the shell command writes on its standard output (the tools that
// read printed PDFs back, for one).
std::string outputOf(const std::string& command);

// Runs the shell command; its exit status, or -1 when it did not exit.
int exitStatusOf(const std::string& command);

// `text` as one word of the shell (it holds no single quote).
std::string quoted(const std::string& text);

}  // namespace kartei::testing
