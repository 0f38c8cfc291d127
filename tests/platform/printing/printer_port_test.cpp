/*
 * Drives a PrinterPort against real targets: plain files, shell commands after a "|", FIFOs, the
 * device /dev/full and PDF paths, all but the device and the commands lying in a directory made
 * afresh for each test. A job runs through open, send and close, with flush where bytes must leave
 * early and abandon where the job is given up. The results are read back from the target, and
 * failures are caught and compared by kind and, in one table, by their detail. The timeout cases
 * run with a short limit, so that a stuck printer costs the tests little time.
 */
#include "platform/printing/printer_port.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include "platform/ground/failure.h"
#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using testing::readFile;

class PrinterPortTest : public ::testing::Test {
 public:
  // Static, so that a step that holds no fixture can call it by the class name. A failure in one
  // call passes straight to the caller and the calls after it are not made, so the port may be
  // left open.
  static void print(PrinterPort& port, std::string_view bytes) {
    port.open();
    port.send(bytes);
    port.close();
  }

 protected:
  fs::path path(const std::string& name) const { return directory_ / name; }

  // GoogleTest makes a new fixture for each test, so files of the same name in two tests never
  // meet.
  testing::TemporaryDirectory directory_;
};

TEST_F(PrinterPortTest, FileTargetCollectsTheBytesOfEveryOpening) {
  PrinterPort port(path("LPT1.PRN").string());
  // The length of 8 covers five letters, CR, LF and the form feed.
  print(port, std::string("first\r\n\x0c", 8));
  EXPECT_FALSE(port.isOpen());
  // A second opening adds to the file: its bytes must follow the first job's and not replace them.
  print(port, "second\r\n");
  EXPECT_EQ(readFile(path("LPT1.PRN")), std::string("first\r\n\x0c", 8) + "second\r\n");
}

TEST_F(PrinterPortTest, CommandTargetReceivesTheBytesOnItsInput) {
  const fs::path out = path("printed");
  // The quotes keep the shell from splitting the path. As ">" empties the file whenever the
  // command starts, finding "two" alone later proves a new start.
  PrinterPort port("|cat > '" + out.string() + "'");
  print(port, "one\r\n");
  // close() waited for the command, so its output is complete.
  EXPECT_EQ(readFile(out), "one\r\n");
  print(port, "two\r\n");
  EXPECT_EQ(readFile(out), "two\r\n") << "each opening starts the command afresh";
}

TEST_F(PrinterPortTest, BytesWaitInThePortUntilTheyAreFlushed) {
  PrinterPort port(path("LPT1.PRN").string());
  port.open();
  port.send("held");
  // readFile also answers empty for a missing file, so this shows that no bytes have arrived, not
  // that the file exists.
  EXPECT_EQ(readFile(path("LPT1.PRN")), "");
  port.flush();
  EXPECT_EQ(readFile(path("LPT1.PRN")), "held");
  // No flush follows this send: close must bring out the held bytes itself.
  port.send(" and closed");
  port.close();
  EXPECT_EQ(readFile(path("LPT1.PRN")), "held and closed");
}

struct FailureSeen {
  std::optional<FailureKind> kind;
  std::string detail;
};

// The kind and the detail of the failure that `step` raises, if any.
FailureSeen failureSeen(const std::function<void()>& step) {
  // Only a Failure is turned into a result; another exception goes on to GoogleTest and fails the
  // test.
  try {
    step();
  } catch (const Failure& failure) {
    return {failure.kind(), failure.detail()};
  }
  // A step that returns normally gives no kind and an empty detail.
  return {};
}

TEST_F(PrinterPortTest, FailuresOfTheTargetAreTheSystemsPrinterFailures) {
  struct FailureCase {
    const char* what;
    std::string target;
    std::function<void(PrinterPort&)> step;
    FailureKind expected;
    std::string detail;
  };
  const std::string lotsOfBytes(1 << 20, 'x');  // more than a pipe holds
  // Makes a step that prints `bytes` as a whole job. The step keeps only a view, so the bytes must
  // outlive it; the literals passed below do.
  const auto print = [](std::string_view bytes) {
    return [bytes](PrinterPort& port) { PrinterPortTest::print(port, bytes); };
  };
  // /dev/full can be opened but answers each write with ENOSPC, so a full disk needs no real one.
  // A command's failure carries its exit status and what it wrote to its error output; 127 is the
  // shell's status for a command it cannot find.
  const std::vector<FailureCase> cases = {
      {"a file in a missing directory cannot be opened", path("missing/LPT1.PRN").string(),
       [](PrinterPort& port) { port.open(); }, FailureKind::DeviceFault,
       "printer: " + path("missing/LPT1.PRN").string() + ": No such file or directory"},
      {"a full disk is out of paper", "/dev/full", print("x"), FailureKind::OutOfPaper,
       "printer: /dev/full: No space left on device"},
      {"a command that fails reports a fault, and what it said",
       "|cat > /dev/null; echo jammed >&2; exit 3", print("x"), FailureKind::DeviceFault,
       "printer command \"cat > /dev/null; echo jammed >&2; exit 3\" ended with status 3: jammed"},
      {"a command that is not there fails the same way", "|kartei-no-such-command", print(""),
       FailureKind::DeviceFault,
       "printer command \"kartei-no-such-command\" ended with status 127: "
       "sh: 1: kartei-no-such-command: not found"},
      {"a command that stops reading makes writes fail, not the program", "|true",
       [&](PrinterPort& port) {
         // `true` ends without reading. The bytes are more than the pipe can take, so the writing
         // cannot finish before the command is gone. Writing to a pipe without a reader raises
         // SIGPIPE, which by default ends the process; the case needs an error instead.
         port.open();
         port.send(lotsOfBytes);
         port.flush();
       },
       FailureKind::DeviceIOError, "printer: |true: Broken pipe"},
      {"sending to a closed device", path("LPT1.PRN").string(),
       [](PrinterPort& port) { port.send("x"); }, FailureKind::DeviceIOError, ""},
      {"a PDF in a missing directory cannot be opened", path("missing/report.pdf").string(),
       [](PrinterPort& port) { port.open(); }, FailureKind::DeviceFault,
       "printer: " + path("missing/report.pdf").string() + ": No such file or directory"},
  };
  for (const FailureCase& c : cases) {
    // A new port for each case, as a failed step may leave the last one open.
    PrinterPort port(c.target);
    const FailureSeen seen = failureSeen([&] { c.step(port); });
    EXPECT_EQ(seen.kind, c.expected) << c.what;
    EXPECT_EQ(seen.detail, c.detail) << c.what;
  }
}

TEST_F(PrinterPortTest, ClosingAfterAFailedWriteLeavesThePortClosed) {
  PrinterPort port("|true");
  port.open();
  // This send stands outside failureOf, so the test expects the failure to wait until close.
  port.send(std::string(1 << 20, 'x'));
  EXPECT_EQ(failureOf([&] { port.close(); }), FailureKind::DeviceIOError);
  EXPECT_FALSE(port.isOpen());
  // The first close has reported the failure; a second has nothing left to do and must not raise
  // it again.
  EXPECT_EQ(failureOf([&] { port.close(); }), std::nullopt);
}

TEST_F(PrinterPortTest, APrinterThatTakesNoBytesTimesOut) {
  // A FIFO's reader that opens it and then reads nothing, or everything.
  const auto reader = [](const fs::path& fifo, bool reads) {
    // The path and the flag are copied into the thread, which runs on after this lambda has
    // returned. Opening a FIFO for reading waits until a writer opens it, so the thread may start
    // before the port does.
    return std::thread([fifo, reads] {
      std::ifstream in(fifo, std::ios::binary);
      if (reads) {
        // The largest streamsize means no limit to ignore: it reads until the writer closes.
        in.ignore(std::numeric_limits<std::streamsize>::max());
      } else {
        // Two seconds outlast the port's limit of 300 ms, so the FIFO has a reader, but one that
        // takes nothing, when the port gives up.
        std::this_thread::sleep_for(std::chrono::seconds(2));
      }
    });
  };
  const std::string lotsOfBytes(1 << 20, 'x');  // more than a pipe holds
  struct TimeoutCase {
    const char* what;
    std::string target;  // "FIFO" for a FIFO of the test's
    bool readerReads;
    bool startsReader;
    std::function<void(PrinterPort&)> step;
    std::optional<FailureKind> expected;
  };
  // The two commands time out at different places. `sleep 20` never reads, so the pipe fills up
  // and the writing stalls; the other takes all its input and then lingers, so it is the wait for
  // its end that runs out.
  const std::vector<TimeoutCase> cases = {
      {"a FIFO that nobody reads cannot be opened", "FIFO", false, false,
       [](PrinterPort& port) { port.open(); }, FailureKind::DeviceTimeout},
      {"a FIFO whose reader reads nothing", "FIFO", false, true,
       [&](PrinterPort& port) { print(port, lotsOfBytes); }, FailureKind::DeviceTimeout},
      {"a FIFO whose reader takes everything", "FIFO", true, true,
       [&](PrinterPort& port) { print(port, lotsOfBytes); }, std::nullopt},
      {"a command that reads nothing", "|sleep 20", false, false,
       [&](PrinterPort& port) { print(port, lotsOfBytes); }, FailureKind::DeviceTimeout},
      {"a command that does not end", "|cat >/dev/null; sleep 20", false, false,
       [&](PrinterPort& port) { print(port, "x"); }, FailureKind::DeviceTimeout},
  };
  for (const TimeoutCase& c : cases) {
    std::string target = c.target;
    std::optional<std::thread> thread;
    if (target == "FIFO") {
      const fs::path fifo = path("fifo");
      // mkfifo fails when the name is taken, so the FIFO of the case before has to go first.
      fs::remove(fifo);
      // A failed assertion leaves the test at once; no thread has been started yet that would need
      // joining.
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      target = fifo.string();
      if (c.startsReader) thread.emplace(reader(fifo, c.readerReads));
    }
    PrinterPort port(target, PrinterSettings{Paper::A4, std::chrono::milliseconds(300)});
    EXPECT_EQ(failureOf([&] { c.step(port); }), c.expected) << c.what;
    port.abandon();
    // Destroying a std::thread that is still joinable ends the program, so the reader is joined
    // before the next case.
    if (thread) thread->join();
  }
}

TEST_F(PrinterPortTest, APdfTargetReplacesItsFileOnlyWhenTheJobIsComplete) {
  const fs::path pdf = path("report.pdf");
  testing::writeFile(pdf, "old");
  PrinterPort port(pdf.string());
  port.open();
  // Without a close the job is incomplete, so abandon must drop it and leave "old" in place.
  port.send("a report cut short");
  port.abandon();
  EXPECT_EQ(readFile(pdf), "old") << "a job given up leaves the old file";
  print(port, "a whole report\r\n");
  EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
  // entries() tells hidden names too, so a working file left beside the PDF would raise the count.
  EXPECT_EQ(directory_.entries().size(), 1u) << "nothing but the PDF is left";
}

}  // namespace
}  // namespace kartei
