// kartei-print, the program that prints a job as sheets, run as kartei runs
// it: its exit status and the one line it leaves on standard error for each
// way a job can fail, and kartei's report of a helper that is killed.
#include <gtest/gtest.h>

#include <regex>

#include "platform/printing/printing_protocol.h"
#include "tests/app/loopback_socket.h"
#include "tests/app/program_binary.h"
#include "tests/app/report_fixture.h"

namespace kartei::testing {
namespace {

// A TCP port of 127.0.0.1 that takes connections and never answers: a
// CUPS scheduler that hangs.
class SilentServer {
 public:
  SilentServer() { ::listen(bound_.socket.get(), 8); }
  std::string server() const { return "127.0.0.1:" + std::to_string(bound_.port); }

 private:
  LoopbackSocket bound_ = bindLoopback();
};

struct HelperRun {
  int status = -1;
  std::string errors;
};

class PrintHelperTest : public ReportTest {
 protected:
  PrintHelperTest() : ReportTest(DiskKind::SystemDirectory) {}
  // Runs kartei-print in the test's directory, the shell's `prelude` first
  // (environment settings, limits), the job "T" of the stream "SALES\r\n"
  // on its input.
  HelperRun runHelper(const std::string& prelude, const std::string& arguments) {
    writeFile("stream", std::string("T\0SALES\r\n", 10));
    const std::string command = "cd " + quoted(directory().string()) + " && " + prelude + " " +
                                quoted(builtProgram(printing::kHelperName).string()) + " " +
                                arguments + " <stream >/dev/null 2>errors.txt";
    const int status = exitStatusOf(command);
    return {status, fileBytes("errors.txt")};
  }
};

// A tmpfs of the test's own that is full, for the length of one command:
// where the machine lets a test mount one (root, a mount namespace).
bool mayMountTmpfs() {
  return std::system("unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs /mnt' 2>/dev/null") == 0;
}

TEST_F(PrintHelperTest, EachFailureEndsWithItsStatusAndOneLineSayingWhere) {
  struct Case {
    const char* what;
    std::string prelude;
    std::string arguments;
    int status;
    std::string line;  // a pattern for the last line on standard error
  };
  writeFile("no-fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const SilentServer silent;
  const std::string protocol = "--protocol " + std::to_string(printing::kProtocolVersion) + " ";
  std::vector<Case> cases = {
      {"a kartei of another build", "", "--protocol 99 --pdf report.pdf", printing::kBadRequest,
       "kartei-print: kartei speaks printing protocol 99, kartei-print protocol 2: the two are "
       "of different builds"},
      {"a missing font", "FONTCONFIG_FILE=" + (directory() / "no-fonts.conf").string(),
       protocol + "--pdf report.pdf", printing::kDeviceFault,
       "printer: the font DejaVu Sans Mono is not installed \\(Debian package "
       "fonts-dejavu-core\\)"},
      {"a PDF in a missing directory", "", protocol + "--pdf nodir/report.pdf",
       printing::kDeviceFault, "printer: nodir/report.pdf: No such file or directory"},
      {"a CUPS that is not running", "CUPS_SERVER=127.0.0.1:1", protocol + "--cups ''",
       printing::kDeviceFault,
       "printer: CUPS: no CUPS scheduler at 127.0.0.1:1 \\(is cups running\\?\\)"},
      {"a CUPS that does not answer", "CUPS_SERVER=" + silent.server(),
       protocol + "--timeout-ms 500 --cups OFFICE", printing::kDeviceTimeout,
       "printer: CUPS: " + silent.server() + ": did not answer within 500 ms"},
      {"a file size limit", "ulimit -f 1 &&", protocol + "--pdf report.pdf", printing::kOutOfPaper,
       "printer: report.pdf: File too large"},
  };
  if (mayMountTmpfs()) {
    cases.push_back({"a full disk",
                     "exec unshare -m sh -c \"mount -t tmpfs -o size=16k tmpfs full && "
                     "cat /dev/zero >full/filler 2>/dev/null; exec \\$0 \\$@\"",
                     protocol + "--pdf full/report.pdf", printing::kOutOfPaper,
                     "printer: full/report.pdf: No space left on device"});
    std::filesystem::create_directory(directory() / "full");
  } else {
    std::cout << "no tmpfs may be mounted here: the full disk is /dev/full in printer_port_test\n";
  }
  for (const Case& c : cases) {
    const HelperRun run = runHelper(c.prelude, c.arguments);
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.errors;
    EXPECT_TRUE(std::regex_search(run.errors, std::regex("(^|\n)" + c.line + "\n$")))
        << c.what << ": " << run.errors;
  }
  EXPECT_FALSE(std::filesystem::exists(directory() / "report.pdf"))
      << "a job that failed leaves no PDF";
}

TEST_F(PrintHelperTest, AJobGivenUpBeforeItsTitlePrintsNothing) {
  writeFile("stream", "SALES\r\n");
  const std::string command = "cd " + quoted(directory().string()) + " && " +
                              quoted(builtProgram(printing::kHelperName).string()) +
                              " --protocol " + std::to_string(printing::kProtocolVersion) +
                              " --pdf report.pdf <stream >answer.txt";
  EXPECT_EQ(exitStatusOf(command), printing::kPrinted);
  EXPECT_EQ(fileBytes("answer.txt"), printing::kReady);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(directory()))
    if (entry.path().filename().string().find("report.pdf") != std::string::npos)
      left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << "neither the PDF nor the file of its writing: " << left.front();
}

TEST_F(PrintHelperTest, AHelperThatIsKilledOrBrokenOffIsAFailureReportOfKartei) {
  struct Case {
    const char* what;
    std::string signal;
    bool toHelper;  // else to kartei
    std::string message;
    std::string errors;  // a pattern for the end of standard error
  };
  writeDatabase({{"NAME", 15}, {"AMOUNT#", 8}}, {{"WIDGET", "12"}});
  writeFormat("SALES", {1, 2});
  const SilentServer silent;
  writeFile("keys.txt", kPrintSales);
  const std::vector<Case> cases = {
      {"a killed helper", "KILL", true, "Device Fault",
       "kartei: printer: lp:OFFICE: .*/kartei-print was ended by signal 9\n"},
      {"a helper told to stop", "TERM", true, "Break",
       "kartei: printer: CUPS: " + silent.server() + ": broken off by a signal\n"},
      {"kartei told to stop", "TERM", false, "Break", "kartei: Break\n"},
  };
  for (const Case& c : cases) {
    // kartei waits for kartei-print, which waits for a CUPS that does not
    // answer, until the signal comes.
    writeFile("signal.sh",
              "CUPS_SERVER=" + silent.server() + " " + quoted(builtProgram("kartei").string()) +
                  " --keys keys.txt --screen-out screens.txt --printer lp:OFFICE"
                  " 2>errors.txt &\n"
                  "pid=$!\n"
                  "for i in $(seq 200); do\n"
                  "  helper=$(cat /proc/$pid/task/*/children 2>/dev/null)\n"
                  "  [ -n \"$helper\" ] && break; sleep 0.05\n"
                  "done\n"
                  "sleep 0.3\n"
                  "kill -" +
                  c.signal + " " + (c.toHelper ? "$helper" : "$pid") +
                  "\n"
                  "wait $pid\n"
                  "echo $? > status.txt\n"
                  "sleep 0.2; [ -d /proc/$helper ] && echo left > helper.txt; exit 0\n");
    std::filesystem::remove(directory() / "helper.txt");
    ASSERT_EQ(exitStatusOf("cd " + quoted(directory().string()) + " && sh signal.sh"), 0);
    EXPECT_EQ(fileBytes("status.txt"), "1\n") << c.what;
    EXPECT_NE(finalScreen(fileBytes("screens.txt")).find(c.message + " in line"), std::string::npos)
        << c.what << "\n"
        << fileBytes("screens.txt");
    EXPECT_TRUE(std::regex_search(fileBytes("errors.txt"), std::regex(c.errors + "$")))
        << c.what << ": " << fileBytes("errors.txt");
    EXPECT_FALSE(std::filesystem::exists(directory() / "helper.txt"))
        << c.what << ": the helper ended with kartei";
  }
}

}  // namespace
}  // namespace kartei::testing
