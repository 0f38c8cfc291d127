// The printer's options on the command line, and their way across the
// hand-over to the other program.
#include <gtest/gtest.h>

#include "platform/assembly/options.h"

namespace kartei {
namespace {

TEST(PrinterOptionsTest, PaperAndTimeOutAreReadAndHandedOn) {
  CommandLine line =
      parseCommandLine({"--printer", "lp:office", "--paper", "Letter", "--printer-timeout", "5"});
  ASSERT_EQ(line.action, CommandLineAction::Run) << line.error;
  EXPECT_EQ(line.options.printerTarget, "lp:office");
  EXPECT_EQ(line.options.paper, Paper::Letter);
  EXPECT_EQ(line.options.printerTimeout, std::chrono::seconds(5));

  // The parsed options are written out as arguments and parsed again. An option that
  // optionArguments dropped would come back as its default, no paper or 30 seconds, so the values
  // chosen above differ from both defaults.
  const CommandLine handedOn = parseCommandLine(optionArguments(line.options));
  ASSERT_EQ(handedOn.action, CommandLineAction::Run) << handedOn.error;
  EXPECT_EQ(handedOn.options.paper, Paper::Letter);
  EXPECT_EQ(handedOn.options.printerTimeout, std::chrono::seconds(5));

  const CommandLine defaults = parseCommandLine({});
  EXPECT_FALSE(defaults.options.paper) << "the system's paper size then";
  EXPECT_EQ(defaults.options.printerTimeout, std::chrono::seconds(30));
}

TEST(PrinterOptionsTest, BadValuesAreABadCommandLine) {
  // A time-out is a whole number of seconds: 0 and -3 lie below its range, 86401 above it, and 1.5
  // is no whole number. An option at the end of the line with no value after it is refused as
  // well.
  const std::vector<std::vector<std::string>> bad = {
      {"--paper", "b5"},
      {"--paper"},
      {"--printer-timeout", "0"},
      {"--printer-timeout", "-3"},
      {"--printer-timeout", "1.5"},
      {"--printer-timeout", "86401"},
  };
  for (const std::vector<std::string>& arguments : bad)
    EXPECT_EQ(parseCommandLine(arguments).action, CommandLineAction::Bad) << arguments[0];
}

}  // namespace
}  // namespace kartei
