// The built program's --import and --export cut short: each Break signal
// ends them as "Break" with the database as it was and no file left
// behind, and an export whose reader goes away ends quietly.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ground/descriptor.h"
#include "platform/ground/standard_streams.h"
#include "tests/app/program_binary.h"
#include "tests/app/record_database.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei::testing {
namespace {

using std::chrono::steady_clock;

const TestLayout kStock = {{"NAME", 12}, {"QTY#", 6}, {"NOTE", 10}};

// The built kartei started in `directory` with the arguments of a tool,
// its standard input and output pipes held by the test (or /dev/null), its
// standard error in tool.err.
class StartedTool {
 public:
  StartedTool(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
              bool pipeInput, bool pipeOutput)
      : errors_(directory / "tool.err") {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (pipeInput && ::pipe2(input, O_CLOEXEC) != 0) return;
    if (pipeOutput && ::pipe2(output, O_CLOEXEC) != 0) return;
    const FileDescriptor inputRead(input[0]);
    const FileDescriptor outputWrite(output[1]);
    input_.reset(input[1]);
    output_.reset(output[0]);
    const std::string program = builtProgram("kartei").string();
    std::vector<std::string> words = {program, "--drive", "C=" + directory.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The child: only calls that are safe between fork and exec.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    const int nothing = ::open("/dev/null", O_RDWR);
    const int errors = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(pipeInput ? inputRead.get() : nothing, STDIN_FILENO);
    ::dup2(pipeOutput ? outputWrite.get() : nothing, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ~StartedTool() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return pid_ > 0; }
  int input() const { return input_.get(); }
  int output() const { return output_.get(); }
  void closeOutput() { output_.reset(); }

  // Sends `signal` and waits for the end (at most `patience`): the exit
  // status, -1 for an end by a signal, -2 for none in time.
  int stop(int signal, std::chrono::seconds patience = std::chrono::seconds(20)) {
    ::kill(pid_, signal);
    return waitForEnd(patience);
  }
  int waitForEnd(std::chrono::seconds patience = std::chrono::seconds(20)) {
    const auto deadline = steady_clock::now() + patience;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (steady_clock::now() > deadline) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string errors() const { return readFile(errors_); }
  pid_t pid() const { return pid_; }

 private:
  std::filesystem::path errors_;
  FileDescriptor input_;
  FileDescriptor output_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

class TransferBreakTest : public RecordDatabaseTest {
 protected:
  // The built program works on the files of the system's disk.
  TransferBreakTest() : RecordDatabaseTest(DiskKind::SystemDirectory) {}
  void SetUp() override {
    ::signal(SIGPIPE, SIG_IGN);  // a tool that has ended is seen by EPIPE
    std::vector<TestSlot> slots;
    for (int s = 1; s <= 9999; ++s)
      slots.push_back({{"Part " + std::to_string(s), std::to_string(s % 97), "in store"}, s});
    writeDatabase(kStock, slots);
  }

  // The names in the directory but the tool's standard error.
  std::vector<std::string> namesInDirectory() const {
    std::vector<std::string> names = namesIn(directory());
    std::erase(names, "tool.err");
    return names;
  }
};

const std::vector<std::pair<int, const char*>> kBreakSignals = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// An import reading a file that is still coming: each signal ends it as
// Break at once, and nothing of the rows it read is stored.
TEST_F(TransferBreakTest, ABreakWhileAnImportReadsEndsItAndStoresNothing) {
  writeDatabase(kStock, {{{"A", "1", ""}, 1}});
  const std::string index = indexFileBytes();
  const std::string data = dataFileBytes();
  std::string rows = "NAME,QTY#,NOTE\r\n";
  for (int r = 1; r <= 8000; ++r) rows += "Row " + std::to_string(r) + ",5,fine\r\n";
  for (const auto& [signal, name] : kBreakSignals) {
    StartedTool tool(directory(), {"--import", "C:STOCK", "--from", "-"}, true, false);
    ASSERT_TRUE(tool.started()) << name;
    // More than a pipe holds: once written, the import is reading.
    ASSERT_EQ(writeToDescriptor(tool.input(), rows), 0) << name;
    EXPECT_EQ(tool.stop(signal), 1) << name;
    EXPECT_EQ(tool.errors(), "kartei: Break\n") << name;
    EXPECT_EQ(indexFileBytes(), index) << name;
    EXPECT_EQ(dataFileBytes(), data) << name;
  }
}

// An export writing to a reader that takes nothing: each signal ends it as
// Break at once.
TEST_F(TransferBreakTest, ABreakWhileAnExportWaitsForItsReaderEndsIt) {
  for (const auto& [signal, name] : kBreakSignals) {
    StartedTool tool(directory(), {"--export", "C:STOCK", "--to", "-"}, false, true);
    ASSERT_TRUE(tool.started()) << name;
    char first = 0;
    ASSERT_EQ(::read(tool.output(), &first, 1), 1) << name;  // the export is under way
    EXPECT_EQ(tool.stop(signal), 1) << name;
    EXPECT_EQ(tool.errors(), "kartei: Break\n") << name;
  }
}

// An export to a file cut short as soon as its new file is there leaves
// neither the new file nor the target; one that was done by then left the
// whole file.
TEST_F(TransferBreakTest, AnExportCutShortLeavesNoFileBehind) {
  const std::vector<std::string> before = namesInDirectory();
  for (const std::string target : {"out.csv", "out.db", "out.xlsx"}) {
    for (const auto& [signal, name] : kBreakSignals) {
      StartedTool tool(directory(), {"--export", "C:STOCK", "--to", target}, false, false);
      ASSERT_TRUE(tool.started()) << target << " " << name;
      const std::string newFile = "." + target + ".new." + std::to_string(tool.pid());
      while (!fileExists(newFile) && !fileExists(target) &&
             ::waitpid(tool.pid(), nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      const int status = tool.stop(signal);
      if (status == 0) {
        EXPECT_TRUE(fileExists(target)) << target << " " << name;
        std::filesystem::remove(directory() / target);
      } else {
        EXPECT_EQ(status, 1) << target << " " << name;
        EXPECT_EQ(tool.errors(), "kartei: Break\n") << target << " " << name;
      }
      EXPECT_EQ(namesInDirectory(), before) << target << " " << name;
    }
  }
}

// As cat into head: the reader of standard output goes away, and the
// export ends without a word, with the status a shell gives cat then.
TEST_F(TransferBreakTest, AnExportWhoseReaderGoesAwayEndsQuietly) {
  StartedTool tool(directory(), {"--export", "C:STOCK", "--to", "-"}, false, true);
  ASSERT_TRUE(tool.started());
  char line[16];
  ASSERT_EQ(::read(tool.output(), line, sizeof line), static_cast<ssize_t>(sizeof line));
  tool.closeOutput();
  EXPECT_EQ(tool.waitForEnd(), 141);
  EXPECT_EQ(tool.errors(), "");
}

}  // namespace
}  // namespace kartei::testing
