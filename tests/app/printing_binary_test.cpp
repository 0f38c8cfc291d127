// Printing through the built program in headless mode: a PDF file, a real
// CUPS scheduler of the test's own, a print command that hangs or fails,
// and a printer that takes no bytes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

#include "tests/app/loopback_socket.h"
#include "tests/app/program_binary.h"
#include "tests/app/report_fixture.h"

namespace kartei::testing {
namespace {

namespace fs = std::filesystem;

// Waits up to `limit` for `ready`, looking every 50 milliseconds.
bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit) {
  // The condition is looked at before the deadline, so one that already holds returns without a
  // sleep. The deadline is checked only after a failed look, so a wait can run over its limit by
  // one look and one sleep.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

struct KarteiRun {
  // Stays -1 when the shell running the command did not exit by itself, so it cannot be taken for
  // an exit status of the program.
  int status = -1;
  std::string finalScreen;
  std::string errors;  // standard error
};

// Each test starts with three records and the report format SALES on disk. The tests run the built
// program as a separate process and judge it by its exit status, its last screen, its standard
// error and the files it leaves.
class PrintingBinaryTest : public ReportTest {
 protected:
  // The built program and the tools that read its output are other processes, so the files must
  // lie in a real directory.
  PrintingBinaryTest() : ReportTest(DiskKind::SystemDirectory) {}
  void SetUp() override {
    writeDatabase({{"NAME", 15}, {"AMOUNT#", 8}},
                  {{"WIDGET", "12"}, {"BOLT", "7.5"}, {"NUT", "3"}});
    writeFormat("SALES", {1, 2});
  }

  // Runs kartei in the test's directory with the keys, the printer
  // arguments and the environment settings given (or a shell command and
  // "&&", as "umask 077 &&").
  KarteiRun runKartei(const std::string& keys, const std::string& arguments,
                      const std::string& environment = "") {
    writeFile("keys.txt", keys);
    // The environment text stands right before the program's name. There the shell takes
    // NAME=value as a setting for this one command, "umask 077 &&" as a command run first in the
    // same shell, and strace as the program that starts kartei. File names are relative because of
    // the cd.
    const std::string command = "cd " + quoted(directory().string()) + " && " + environment + " " +
                                quoted(builtProgram("kartei").string()) +
                                " --keys keys.txt --screen-out screens.txt " + arguments +
                                " >/dev/null 2>errors.txt";
    KarteiRun ran;
    ran.status = exitStatusOf(command);
    ran.finalScreen = finalScreen(fileBytes("screens.txt"));
    ran.errors = fileBytes("errors.txt");
    return ran;
  }

  // Prints through a command that hangs and sends the program `signal`.
  void hangAndSignal(const std::string& signal);

  std::string pdfText(const std::string& name) {
    // With -layout the columns of a row stay on one line, which the searches for a name followed
    // by its amount depend on. The final "-" sends the text to standard output, where outputOf
    // collects it.
    return outputOf("pdftotext -layout " + quoted((directory() / name).string()) + " -");
  }
};

// The first run asks for letter paper and the second gives a new title to the same file, so both
// the page settings and the replacing of an existing PDF are seen.
TEST_F(PrintingBinaryTest, EachReportReplacesThePdfWhole) {
  KarteiRun result = runKartei(kPrintSales, "--printer report.PDF --paper letter");
  ASSERT_EQ(result.status, 0) << result.finalScreen << result.errors;
  const std::string text = pdfText("report.PDF");
  EXPECT_NE(text.find("SALES LIST"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("WIDGET +12\n"))) << text;
  EXPECT_NE(text.find("Printed 3 of the 3 records."), std::string::npos) << text;
  const std::string info = outputOf("pdfinfo " + quoted((directory() / "report.PDF").string()));
  EXPECT_NE(info.find("(letter)"), std::string::npos) << info;
  EXPECT_NE(info.find("C:STOCK SALES LIST"), std::string::npos) << info;

  std::string second = kPrintSales;
  // The old title is ten characters long. It must occur in the keys: replace throws when find
  // returns npos.
  second.replace(second.find("SALES LIST"), 10, "AGAIN");
  ASSERT_EQ(runKartei(second, "--printer report.PDF").status, 0);
  const std::string again = pdfText("report.PDF");
  EXPECT_NE(again.find("AGAIN"), std::string::npos);
  EXPECT_EQ(again.find("SALES LIST"), std::string::npos) << "the old report is replaced";
  // The name searched for has a dot before report.PDF, so report.PDF itself does not match, while
  // a temporary file with that in its name would.
  for (const auto& entry : fs::directory_iterator(directory()))
    EXPECT_EQ(entry.path().filename().string().find(".report.PDF"), std::string::npos)
        << "no file of the writing is left: " << entry.path();
}

TEST_F(PrintingBinaryTest, AReportStartsKarteiPrintOnceAndABadDirectoryNotAtAll) {
  // strace stands before the program, as an environment setting would;
  // LeakSanitizer does not work under it.
  const std::string countStarts =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=execve -o execs.txt";
  // With -f strace follows child processes, so a helper started by the program is recorded too.
  // The record file is written anew by each run, so the second run below is judged by its own
  // starts alone.
  KarteiRun result = runKartei(kPrintSales, "--printer report.pdf", countStarts);
  ASSERT_EQ(result.status, 0) << result.finalScreen << result.errors;
  const std::string execs = fileBytes("execs.txt");
  // The part [^"]* cannot pass the closing quote, so the match stays within the path given to
  // execve; the helper's name among the arguments does not count.
  const std::regex helperStart("execve\\(\"[^\"]*/kartei-print\"");
  EXPECT_EQ(std::distance(std::sregex_iterator(execs.begin(), execs.end(), helperStart),
                          std::sregex_iterator()),
            1)
      << execs;
  EXPECT_NE(pdfText("report.pdf").find("SALES LIST"), std::string::npos);

  // A directory that is not there is told without it.
  result = runKartei(kPrintSales, "--printer missing/report.pdf", countStarts);
  // The failure has to come from kartei's own look at the directory, as the record must hold no
  // mention of the helper.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(fileBytes("execs.txt").find("kartei-print"), std::string::npos)
      << fileBytes("execs.txt");
}

// The PDF gets the mode every file of the user's gets: 0644 less the umask.
TEST_F(PrintingBinaryTest, ThePdfTakesTheUmask) {
  // Bits set in the umask are taken from 0644: 077 leaves 0600, 027 leaves 0640, and 022 leaves
  // 0644 as it was.
  for (const auto& [umask, mode] : {std::pair{"077", 0600}, {"027", 0640}, {"022", 0644}}) {
    SCOPED_TRACE(umask);
    // The umask is changed in the shell that starts kartei, so the test process keeps its own.
    KarteiRun result =
        runKartei(kPrintSales, "--printer report.pdf", std::string("umask ") + umask + " &&");
    ASSERT_EQ(result.status, 0) << result.finalScreen << result.errors;
    struct stat status {};
    ASSERT_EQ(::stat((directory() / "report.pdf").c_str(), &status), 0);
    // The mask 07777 drops the file type from st_mode and keeps the permission bits with setuid,
    // setgid and sticky, so a stray special bit would fail the comparison too.
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(mode));
  }
}

// Every case must end with status 1, name the device error on the screen and the cause on standard
// error. The missing title question shows that the printer is opened before the user types
// anything for the report.
TEST_F(PrintingBinaryTest, APrinterThatCannotBeOpenedFailsBeforeTheTitleIsAsked) {
  struct Case {
    const char* what;
    std::string arguments;
    std::string environment;
    std::string message;
    std::string errors;  // a part of what standard error says
  };
  // This font configuration names no font directory, so the font is not found even on a machine
  // that has it. Only the case that sets FONTCONFIG_FILE uses it.
  writeFile("no-fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  const std::string fifo = (directory() / "nobody-reads").string();
  // A FIFO opened for writing waits for a reader, and here none comes. The timeout of 1 second
  // given in its case is the 1000 ms in the expected message.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<Case> cases = {
      {"a PDF in a missing directory", "--printer missing/report.pdf", "", "Device Fault",
       "kartei: printer: missing/report.pdf: No such file or directory\n"},
      {"a file in a missing directory", "--printer nodir/x.prn", "", "Device Fault",
       "kartei: printer: nodir/x.prn: No such file or directory\n"},
      {"a FIFO that nobody reads", "--printer-timeout 1 --printer " + quoted(fifo), "",
       "Device Timeout", "printer: " + fifo + ": nobody read it within 1000 ms"},
      {"a PDF without its font", "--printer report.pdf",
       "FONTCONFIG_FILE=" + (directory() / "no-fonts.conf").string(), "Device Fault",
       "printer: the font DejaVu Sans Mono is not installed"},
      {"a CUPS that cannot be reached", "--printer lp:OFFICE", "CUPS_SERVER=127.0.0.1:1",
       "Device Fault", "printer: CUPS: no CUPS scheduler at 127.0.0.1:1 (is cups running?)"},
  };
  for (const Case& c : cases) {
    KarteiRun result = runKartei(kPrintSales, c.arguments, c.environment);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE(result.finalScreen.find(c.message + " in line"), std::string::npos)
        << c.what << "\n"
        << result.finalScreen;
    EXPECT_EQ(result.finalScreen.find("Title of Report:"), std::string::npos) << c.what;
    EXPECT_NE(result.errors.find(c.errors), std::string::npos) << c.what << ": " << result.errors;
  }
}

TEST_F(PrintingBinaryTest, AFailingPrintCommandIsReportedWithWhatItSaid) {
  // The command reads its whole input before it fails, so the error comes from its exit status 2
  // and not from a pipe closed early. Its standard error must turn up behind that status.
  KarteiRun result =
      runKartei(kPrintSales, "--printer '|cat >/dev/null; echo the tray is empty >&2; exit 2'");
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.finalScreen.find("Device Fault in line"), std::string::npos)
      << result.finalScreen;
  EXPECT_NE(result.errors.find("ended with status 2: the tray is empty\n"), std::string::npos)
      << result.errors;
}

// kartei ignores SIGPIPE and SIGXFSZ for itself; a print command it starts
// gets both at their defaults.
TEST_F(PrintingBinaryTest, APrintCommandGetsTheSignalsAtTheirDefaults) {
  // Ignored signals stay ignored across fork and exec, so the mask that grep reads for itself is
  // the one the print command was started with.
  KarteiRun result =
      runKartei(kPrintSales, "--printer '|cat >/dev/null; grep SigIgn /proc/self/status >ign.txt'");
  ASSERT_EQ(result.status, 0) << result.finalScreen << result.errors;
  const std::string line = fileBytes("ign.txt");
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // find_first_not_of takes its text as a set of characters, which skips the label and the tab.
  // None of them is a hexadecimal digit, so the number loses nothing from its front.
  const unsigned long long ignored =
      std::stoull(line.substr(line.find_first_not_of("SigIgn:\t")), nullptr, 16);
  // Signal n has bit n - 1 in the mask. With Linux's usual numbers SIGPIPE, 13, is bit 12
  // (hexadecimal 1000) and SIGXFSZ, 25, is bit 24.
  for (const int signal : {SIGPIPE, SIGXFSZ})
    EXPECT_EQ(ignored >> (signal - 1) & 1, 0u) << strsignal(signal) << " is ignored: " << line;
}

TEST_F(PrintingBinaryTest, AHangingPrintCommandEndsAtATerminatingSignal) {
  for (const char* signal : {"TERM", "INT"}) hangAndSignal(signal);
}

// Starts kartei from a bash script, signals it once the print command runs, and checks three
// things: its exit status, its last screen and the end of the command. A script's background job
// starts with SIGINT ignored, so the INT case also needs the program to set its own handling of
// that signal.
void PrintingBinaryTest::hangAndSignal(const std::string& signal) {
  SCOPED_TRACE(signal);
  // The command notes its process id and hangs; once it is there the
  // program is told to stop.
  removeFile("command.pid");
  writeFile("keys.txt", kPrintSales);
  // exec keeps the process id, so the id noted in command.pid is that of the sleep. The loop waits
  // at most 100 times 0.05 s, about 5 s, for that file. The watchdog kills kartei after 15 s,
  // before the sleep of 20 s is over, so a run that misses the signal is not saved by the command
  // ending by itself.
  writeFile("hang.sh", quoted(builtProgram("kartei").string()) +
                           " --keys keys.txt --screen-out screens.txt"
                           " --printer '|echo $$ > command.pid; exec sleep 20' &\n"
                           "pid=$!\n"
                           "for i in $(seq 100); do [ -s command.pid ] && break; sleep 0.05; done\n"
                           "sleep 0.5\n"
                           "kill -" +
                           signal +
                           " $pid\n"
                           "( sleep 15; kill -KILL $pid ) >/dev/null 2>&1 &\n"
                           "watchdog=$!\n"
                           "wait $pid\n"
                           "echo $? > status.txt\n"
                           "kill $watchdog\n");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(exitStatusOf("cd " + quoted(directory().string()) + " && bash hang.sh"), 0);
  const auto took = std::chrono::steady_clock::now() - started;
  // Status 1 means that the program ended by its own exit. Death by the signal would show as 128
  // plus its number, 143 for TERM, and the watchdog's KILL as 137.
  EXPECT_EQ(fileBytes("status.txt"), "1\n");
  EXPECT_NE(finalScreen(fileBytes("screens.txt")).find("Break in line"), std::string::npos);
  const pid_t command = std::stoi(fileBytes("command.pid"));
  // Signal 0 is not delivered; the call only tells whether the process still exists. The wait
  // allows for the moment between the end of the command and its removal from the process table.
  EXPECT_TRUE(waitFor([&] { return kill(command, 0) != 0; }, std::chrono::seconds(5)))
      << "the print command was stopped with the program";
  std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the start, the signal came after about 0.5 s\n";
}

// A CUPS scheduler of the test's own on a free port of 127.0.0.1, with one
// queue, PDF (the default destination), whose device is a file in the
// test's directory.
class OwnCups {
 public:
  explicit OwnCups(const fs::path& directory) : root_(directory / "cups") {
    // Only the number is kept here, because cupsd binds the port itself through its Listen line.
    port_ = bindLoopback().port;
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "ppd"})
      fs::create_directories(root_ / sub);
    write("cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port_) +
                            "\nLogLevel warn\n<Location />\n  Order allow,deny\n  Allow all\n"
                            "</Location>\n");
    // The scheduler's working directories and logs are put under the test's directory, so it stays
    // apart from a CUPS of the system. FileDevice Yes is needed because the queue's device is a
    // file: address, which cupsd does not accept by default.
    write("cups-files.conf",
          "FileDevice Yes\nServerRoot " + root_.string() + "\nRequestRoot " +
              (root_ / "spool").string() + "\nCacheDir " + (root_ / "cache").string() +
              "\nStateDir " + (root_ / "state").string() + "\nTempDir " + (root_ / "tmp").string() +
              "\nErrorLog " + (root_ / "log/error_log").string() + "\nAccessLog " +
              (root_ / "log/access_log").string() + "\nPageLog " +
              (root_ / "log/page_log").string() + "\n");
    // DefaultPrinter in place of Printer makes this queue the default destination, which the run
    // with plain "lp" relies on. The device address is the path that output() returns.
    write("printers.conf", "<DefaultPrinter PDF>\nDeviceURI file://" + output().string() +
                               "\nState Idle\nAccepting Yes\n</DefaultPrinter>\n");
    fs::permissions(root_ / "printers.conf", fs::perms::owner_read | fs::perms::owner_write);
    // A queue that takes PDF and hands it to its device as it is.
    write("ppd/PDF.ppd",
          "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
          "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"PDF.PPD\"\n"
          "*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n*ModelName: \"PDF file\"\n"
          "*ShortNickName: \"PDF file\"\n*NickName: \"PDF file\"\n*PSVersion: \"(3010.000) 0\"\n"
          "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
          "*FileSystem: False\n*Throughput: \"1\"\n"
          "*cupsFilter2: \"application/pdf application/pdf 0 gziptoany\"\n"
          "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"\"\n"
          "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
          "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n");
    // -f keeps cupsd in the foreground, so pid_ is the scheduler itself and the destructor can
    // signal it and wait for it. If execl fails, the child must leave through _exit: returning
    // would run the rest of the test a second time in the copy.
    pid_ = fork();
    if (pid_ == 0) {
      const std::string config = (root_ / "cupsd.conf").string();
      const std::string files = (root_ / "cups-files.conf").string();
      execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", config.c_str(), "-s", files.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~OwnCups() {
    // A failed fork leaves -1, and kill with -1 would signal every process this user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // With WNOHANG waitpid returns 0 while the scheduler still runs and its id once it has ended
    // and been collected. After ten seconds it is killed instead, and the blocking waitpid leaves
    // no zombie behind.
    if (!waitFor([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                 std::chrono::seconds(10))) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would hold the same process id, and both destructors would signal and collect it.
  OwnCups(const OwnCups&) = delete;
  OwnCups& operator=(const OwnCups&) = delete;

  // True once the scheduler answers on its port.
  bool ready() const {
    // lpstat fails while nothing listens yet, and its message simply does not contain the queue's
    // name. A cupsd that did not start therefore shows as false after 20 seconds, and the caller
    // prints the log.
    return waitFor(
        [&] {
          return outputOf("lpstat -h 127.0.0.1:" + std::to_string(port_) + " -p PDF 2>&1")
                     .find("printer PDF") != std::string::npos;
        },
        std::chrono::seconds(20));
  }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path output() const { return root_ / "printed.out"; }
  std::string log() const { return readFile(root_ / "log/error_log"); }

 private:
  void write(const std::string& name, const std::string& text) const {
    writeFile(root_ / name, text);
  }

  fs::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(PrintingBinaryTest, AReportGoesToACupsQueueAsPdf) {
  OwnCups cups(directory());
  ASSERT_TRUE(cups.ready()) << cups.log();
  KarteiRun result = runKartei(kPrintSales, "--printer lp:PDF", "CUPS_SERVER=" + cups.server());
  ASSERT_EQ(result.status, 0) << result.finalScreen << result.errors;
  // The file does not exist until the job is printed. With an error_code file_size does not throw
  // then but returns the largest value, which is above 0, so the size counts only together with
  // !error, read after the call.
  std::error_code error;
  ASSERT_TRUE(waitFor([&] { return fs::file_size(cups.output(), error) > 0 && !error; },
                      std::chrono::seconds(30)))
      << cups.log();
  // The device file is complete once the job is done.
  ASSERT_TRUE(
      waitFor([&] { return outputOf("lpstat -h " + cups.server() + " -o PDF 2>&1").empty(); },
              std::chrono::seconds(30)));
  // The queue hands PDF to its device unchanged, so the file must start with the PDF signature.
  EXPECT_EQ(fileBytes("cups/printed.out").substr(0, 5), "%PDF-");
  const std::string text = outputOf("pdftotext -layout " + quoted(cups.output().string()) + " -");
  EXPECT_NE(text.find("SALES LIST"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("BOLT +7\\.5\n"))) << text;
  EXPECT_NE(outputOf("pdfinfo " + quoted(cups.output().string())).find("C:STOCK SALES LIST"),
            std::string::npos);

  // The default destination takes a job too.
  ASSERT_EQ(runKartei(kPrintSales, "--printer lp", "CUPS_SERVER=" + cups.server()).status, 0);
  EXPECT_TRUE(waitFor(
      [&] {
        // One line a completed job.
        const std::string jobs = outputOf("lpstat -h " + cups.server() + " -W completed -o PDF");
        // The job sent to lp:PDF and the one sent to plain lp must both be listed for the queue
        // PDF, which shows that the default destination led there.
        return std::count(jobs.begin(), jobs.end(), '\n') == 2;
      },
      std::chrono::seconds(30)))
      << cups.log();

  // The scheduler is known to answer by now, so this failure is about the queue's name and not
  // about the connection.
  KarteiRun missing = runKartei(kPrintSales, "--printer lp:NOSUCH", "CUPS_SERVER=" + cups.server());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.finalScreen.find("Device Fault in line"), std::string::npos)
      << missing.finalScreen;
  EXPECT_NE(missing.errors.find("printer: CUPS: no queue NOSUCH"), std::string::npos)
      << missing.errors;
}

}  // namespace
}  // namespace kartei::testing
