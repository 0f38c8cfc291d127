/*
 * Starts programs through the shell and gives tests back their exit status and what they wrote.
 * The one-shot runs change to the test's directory, send the output to files there and read those
 * files once the program has ended. A background run instead holds a pipe open as the program's
 * keys and watches its snapshot file grow, until finish closes the pipe and collects the status.
 * The text functions at the end cut the snapshot file into screens, lines and headers.
 */
#include "tests/app/program_binary.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/terminal/headless.h"
#include "tests/console/dialogue.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

int exitStatusOf(const std::string& command) {
  // std::system returns a wait status, not an exit code. Death by a signal does not count as an
  // exit and gives -1.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot be started gives an empty text, and the exit status of one that ran is
  // dropped, so a caller sees a failure only in the text.
  if (!pipe) return output;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    output.append(chunk, got);
  pclose(pipe);
  return output;
}

std::filesystem::path builtProgram(const std::string& program) {
  return std::filesystem::path(KARTEI_BINARY_DIR) / program;
}

ProgramRun runHeadless(const std::filesystem::path& directory, const std::string& keys,
                       const std::string& arguments, const std::filesystem::path& program) {
  writeFile(directory / "keys.txt", keys);
  // Without this, a run that fails before its first snapshot would be judged by the screens of the
  // run before.
  std::filesystem::remove(directory / "screens.txt");
  std::string command = "cd " + quoted(directory.string()) + " && KARTEI_TODAY=" + kTestDateText +
                        " " + quoted(program.string()) +
                        " --keys keys.txt --screen-out screens.txt " + arguments +
                        " >output.txt 2>errors.txt </dev/null";
  ProgramRun run;
  run.status = exitStatusOf(command);
  run.screens = readFile(directory / "screens.txt");
  run.output = readFile(directory / "output.txt");
  run.errors = readFile(directory / "errors.txt");
  return run;
}

ModeRun runMode(const std::filesystem::path& directory, const std::string& arguments,
                const std::filesystem::path& program) {
  const std::filesystem::path out = directory / "tool.out";
  const std::filesystem::path err = directory / "tool.err";
  std::string command = "cd " + quoted(directory.string()) + " && " + quoted(program.string()) +
                        " " + arguments + " >" + quoted(out.string()) + " 2>" +
                        quoted(err.string()) + " </dev/null";
  ModeRun run;
  run.status = exitStatusOf(command);
  run.out = readFile(out);
  run.err = readFile(err);
  // Both files are removed once read, so they do not turn up among the files a test looks at in
  // the directory.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

BackgroundRun::BackgroundRun(const std::filesystem::path& directory, const std::string& keys)
    : directory_(directory) {
  // exec puts kartei in the shell's place, so pclose waits for kartei itself and a death by signal
  // is seen as one, not as a shell's exit with 128 plus the number.
  const std::string command = "cd " + quoted(directory.string()) + " && exec " +
                              quoted(builtProgram("kartei").string()) +
                              " --keys - --screen-out background.txt 2>background-errors.txt";
  pipe_ = ::popen(command.c_str(), "w");
  type(keys);
}

BackgroundRun::~BackgroundRun() {
  if (pipe_) finish();
}

void BackgroundRun::type(const std::string& keys) {
  std::fputs(keys.c_str(), pipe_);
  // Without the flush the keys could stay in the buffer of stdio while the program waits for them.
  std::fflush(pipe_);
}

bool BackgroundRun::waitForSnapshots(int count) const {
  // 2000 looks with 10 milliseconds between them make the twenty seconds; reading the file comes
  // on top.
  for (int tries = 0; tries < 2000; ++tries) {
    if (snapshotCount() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int BackgroundRun::finish() {
  // The pipe is cleared as it is closed, so the destructor does not close it again. Closing it
  // ends the keys. Call this only while the pipe is open.
  const int status = ::pclose(std::exchange(pipe_, nullptr));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int BackgroundRun::snapshotCount() const {
  return countSnapshots(readFile(directory_ / "background.txt"));
}

std::string finalScreen(const std::string& screens) {
  // Searching from the end finds the last such header, and the screen starts on the line after it.
  std::size_t header = screens.rfind("--- screen final");
  if (header == std::string::npos) return "";
  return screens.substr(screens.find('\n', header) + 1);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> snapshotHeaders(const std::string& screens) {
  std::vector<std::string> headers = linesOf(screens);
  std::erase_if(headers, [](const std::string& line) { return !line.starts_with("--- screen "); });
  return headers;
}

}  // namespace kartei::testing
