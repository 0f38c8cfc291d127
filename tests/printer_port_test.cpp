/*
 * Drives a PrinterPort through opening, sending and closing against real files and shell commands,
 * and checks both the bytes that arrive and the kind of failure reported. A target that begins
 * with | is run as a command fed through a pipe; another target is opened as a path. Depending on
 * the target, a failure shows at the opening, the sending or the closing, so the failure cases
 * choose how far to go. Files written by a test lie in the fixture's temporary directory.
 */
#include "platform/printer_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/failure.h"
#include "tests/file_test_support.h"

namespace kartei {
namespace {

namespace fs = std::filesystem;
using testing::failureOf;
using testing::readFile;

class PrinterPortTest : public ::testing::Test {
 protected:
  fs::path path(const std::string& name) const { return directory_ / name; }

  static void print(PrinterPort& port, std::string_view bytes) {
    port.open();
    port.send(bytes);
    port.close();
  }

  testing::TemporaryDirectory directory_;
};

TEST_F(PrinterPortTest, FileTargetCollectsTheBytesOfEveryOpening) {
  PrinterPort port(path("LPT1.PRN").string());
  // The length counts five letters, 13, 10 and the form feed. The second opening must append its 8
  // bytes to these 8, not replace them.
  print(port, std::string("first\r\n\x0c", 8));
  EXPECT_FALSE(port.isOpen());
  print(port, "second\r\n");
  EXPECT_EQ(readFile(path("LPT1.PRN")), std::string("first\r\n\x0c", 8) + "second\r\n");
}

TEST_F(PrinterPortTest, CommandTargetReceivesTheBytesOnItsInput) {
  const fs::path out = path("printed");
  // The shell's > empties the file whenever the command starts. That is why finding just "two"
  // after the second print proves a new command ran, where one kept running would have left both
  // lines.
  PrinterPort port("|cat > '" + out.string() + "'");
  print(port, "one\r\n");
  // close() waited for the command, so its output is complete.
  EXPECT_EQ(readFile(out), "one\r\n");
  print(port, "two\r\n");
  EXPECT_EQ(readFile(out), "two\r\n") << "each opening starts the command afresh";
}

TEST_F(PrinterPortTest, FailuresOfTheTargetAreTheSystemsPrinterFailures) {
  struct FailureCase {
    const char* what;
    std::string target;
    std::function<void(PrinterPort&)> step;
    FailureKind expected;
  };
  const std::string lotsOfBytes(1 << 20, 'x');  // more than a pipe holds
  // /dev/full can be opened but refuses written data for lack of space. In the exit 3 case cat
  // reads everything first, so the writes succeed and the exit status alone carries the fault.
  const std::vector<FailureCase> cases = {
      {"a file in a missing directory cannot be opened", path("missing/LPT1.PRN").string(),
       [](PrinterPort& port) { port.open(); }, FailureKind::DeviceFault},
      {"a full disk is out of paper", "/dev/full",
       [](PrinterPort& port) { print(port, "x"); }, FailureKind::OutOfPaper},
      {"a command that fails reports a fault when the device closes", "|cat > /dev/null; exit 3",
       [](PrinterPort& port) { print(port, "x"); }, FailureKind::DeviceFault},
      {"a command that is not there fails the same way", "|kartei-no-such-command",
       [](PrinterPort& port) { print(port, ""); }, FailureKind::DeviceFault},
      {"a command that stops reading makes writes fail, not the program", "|true",
       [&](PrinterPort& port) {
         port.open();
         // A few bytes could settle in the pipe before the command ends and seem to be sent. A
         // megabyte cannot, so the write must meet the closed reading end.
         port.send(lotsOfBytes);
       },
       FailureKind::DeviceIOError},
      {"sending to a closed device", path("LPT1.PRN").string(),
       [](PrinterPort& port) { port.send("x"); }, FailureKind::DeviceIOError},
  };
  for (const FailureCase& c : cases) {
    // Each case gets its own port, so a failed one passes no state to the next.
    PrinterPort port(c.target);
    EXPECT_EQ(failureOf([&] { c.step(port); }), c.expected) << c.what;
  }
}

TEST_F(PrinterPortTest, ClosingAfterAFailedWriteLeavesThePortClosed) {
  PrinterPort port("|true");
  port.open();
  EXPECT_EQ(failureOf([&] { port.send(std::string(1 << 20, 'x')); }), FailureKind::DeviceIOError);
  // The failed write has already been reported, so closing must succeed without raising a second
  // failure.
  EXPECT_EQ(failureOf([&] { port.close(); }), std::nullopt);
  EXPECT_FALSE(port.isOpen());
}

}  // namespace
}  // namespace kartei
