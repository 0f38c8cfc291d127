#include "platform/printer_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "platform/failure.h"

namespace kartei {
namespace {

namespace fs = std::filesystem;

class PrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() /
                 ("kartei_printer_" + std::to_string(std::random_device{}()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path path(const std::string& name) const { return directory_ / name; }

  static std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The message of the failure that `step` raises, or "" when it raises none.
  static std::string failureOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const Failure& failure) {
      return failure.what();
    }
    return "";
  }

  static void print(PrinterPort& port, std::string_view bytes) {
    port.open();
    port.send(bytes);
    port.close();
  }

  fs::path directory_;
};

TEST_F(PrinterPortTest, FileTargetCollectsTheBytesOfEveryOpening) {
  PrinterPort port(path("LPT1.PRN").string());
  print(port, std::string("first\r\n\x0c", 8));
  EXPECT_FALSE(port.isOpen());
  print(port, "second\r\n");
  EXPECT_EQ(fileBytes(path("LPT1.PRN")), std::string("first\r\n\x0c", 8) + "second\r\n");
}

TEST_F(PrinterPortTest, CommandTargetReceivesTheBytesOnItsInput) {
  const fs::path out = path("printed");
  PrinterPort port("|cat > '" + out.string() + "'");
  print(port, "one\r\n");
  // close() waited for the command, so its output is complete.
  EXPECT_EQ(fileBytes(out), "one\r\n");
  print(port, "two\r\n");
  EXPECT_EQ(fileBytes(out), "two\r\n") << "each opening starts the command afresh";
}

TEST_F(PrinterPortTest, FailuresOfTheTargetAreTheSystemsPrinterFailures) {
  struct FailureCase {
    const char* what;
    std::string target;
    std::function<void(PrinterPort&)> step;
    std::string expected;
  };
  const std::string lotsOfBytes(1 << 20, 'x');  // more than a pipe holds
  const std::vector<FailureCase> cases = {
      {"a file in a missing directory cannot be opened", path("missing/LPT1.PRN").string(),
       [](PrinterPort& port) { port.open(); }, "Device Fault"},
      {"a full disk is out of paper", "/dev/full",
       [](PrinterPort& port) { print(port, "x"); }, "Out of Paper"},
      {"a command that fails reports a fault when the device closes", "|cat > /dev/null; exit 3",
       [](PrinterPort& port) { print(port, "x"); }, "Device Fault"},
      {"a command that is not there fails the same way", "|kartei-no-such-command",
       [](PrinterPort& port) { print(port, ""); }, "Device Fault"},
      {"a command that stops reading makes writes fail, not the program", "|true",
       [&](PrinterPort& port) {
         port.open();
         port.send(lotsOfBytes);
       },
       "Device I/O Error"},
      {"sending to a closed device", path("LPT1.PRN").string(),
       [](PrinterPort& port) { port.send("x"); }, "Device I/O Error"},
  };
  for (const FailureCase& c : cases) {
    PrinterPort port(c.target);
    EXPECT_EQ(failureOf([&] { c.step(port); }), c.expected) << c.what;
  }
}

TEST_F(PrinterPortTest, ClosingAfterAFailedWriteLeavesThePortClosed) {
  PrinterPort port("|true");
  port.open();
  EXPECT_EQ(failureOf([&] { port.send(std::string(1 << 20, 'x')); }), "Device I/O Error");
  EXPECT_EQ(failureOf([&] { port.close(); }), "");
  EXPECT_FALSE(port.isOpen());
}

}  // namespace
}  // namespace kartei
