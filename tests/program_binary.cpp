/*
 * Runs programs through the shell and hands back what they wrote and how they ended. The two run
 * functions change to the given directory, redirect the outputs to files there, wait for the end
 * and then read those files. Their file names are fixed, so runs in one directory must follow each
 * other, not overlap.
 */
#include "tests/program_binary.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "tests/file_test_support.h"
#include "tests/fixture.h"

namespace kartei::testing {
namespace {

// Keeps blanks and shell characters in a path literal; the text itself must hold no single quote,
// which would end the quoting.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char chunk[4096];
  // Reads until a chunk comes back empty. Appending by length keeps zero bytes in the output.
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
  // Without this, a run that stops before writing its snapshots would seem to have produced those
  // of the run before.
  std::filesystem::remove(directory / "screens.txt");
  std::string command = "cd " + quoted(directory.string()) + " && KARTEI_TODAY=" + kTestDateText +
                        " " + quoted(program.string()) +
                        " --keys keys.txt --screen-out screens.txt " + arguments +
                        " >output.txt 2>errors.txt </dev/null";
  int result = std::system(command.c_str());
  ProgramRun run;
  // The status is the shell's, so a program it cannot find gives 127; -1 means the shell did not
  // exit normally.
  run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  run.screens = readFile(directory / "screens.txt");
  run.output = readFile(directory / "output.txt");
  run.errors = readFile(directory / "errors.txt");
  return run;
}

ToolRun runTool(const std::filesystem::path& directory, const std::string& arguments,
                const std::filesystem::path& program) {
  // The shell opens these paths after its cd, while this process reads them from its own
  // directory, so `directory` must be absolute for both to mean the same files.
  const std::filesystem::path out = directory / "tool.out";
  const std::filesystem::path err = directory / "tool.err";
  std::string command = "cd " + quoted(directory.string()) + " && " +
                        quoted(program.string()) + " " + arguments + " >" +
                        quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
  int result = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  run.out = readFile(out);
  run.err = readFile(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

std::string finalScreen(const std::string& screens) {
  // Searches from the end, so the last such header counts; the text returned starts on the line
  // below it.
  std::size_t header = screens.rfind("--- screen final");
  if (header == std::string::npos) return "";
  return screens.substr(screens.find('\n', header) + 1);
}

}  // namespace kartei::testing
