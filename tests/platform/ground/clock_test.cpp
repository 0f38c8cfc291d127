// The date of a run: the system's, or in headless mode the one KARTEI_TODAY gives.
#include "platform/ground/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/ground/file_test_support.h"

namespace kartei {
namespace {

// Each text must give its date or nothing. 02-29-2100 is refused because a century is a leap year
// only when 400 divides it, and 1-2-2026 because it lacks the leading zeros. "-1-24-2026" has the
// right ten characters with dashes in the right places, so only the sign where a digit belongs
// gives it away.
TEST(ClockTest, DatesAreReadAsAReportPrintsThem) {
  struct Row {
    const char* text;
    std::optional<Date> date;
  };
  const std::vector<Row> rows = {
      {"12-24-2026", Date{12, 24, 2026}}, {"02-29-2024", Date{2, 29, 2024}},
      {"02-29-2026", std::nullopt},       {"02-29-2100", std::nullopt},
      {"13-01-2026", std::nullopt},       {"00-10-2026", std::nullopt},
      {"04-31-2026", std::nullopt},       {"1-2-2026", std::nullopt},
      {"12/24/2026", std::nullopt},       {"12-24-26", std::nullopt},
      {"-1-24-2026", std::nullopt},       {"", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(parseDate(row.text) == row.date) << row.text;
  }
}

// Sets KARTEI_TODAY while it lives.
class DateVariable {
 public:
  // The 1 makes setenv replace a value that is already there; the destructor removes the variable
  // outright.
  explicit DateVariable(const char* value) { setenv("KARTEI_TODAY", value, 1); }
  ~DateVariable() { unsetenv("KARTEI_TODAY"); }
  // A copy would unset the variable at its own end, while the first object still counts on it.
  DateVariable(const DateVariable&) = delete;
  DateVariable& operator=(const DateVariable&) = delete;
};

TEST(ClockTest, OnlyHeadlessModeTakesItsDateFromTheEnvironment) {
  DateVariable variable("12-24-2026");
  EXPECT_TRUE(clockOfRun(true)->today() == (Date{12, 24, 2026}));
  // The variable is still set here, so a system clock shows that it was passed over.
  EXPECT_NE(dynamic_cast<SystemClock*>(clockOfRun(false).get()), nullptr);
}

TEST(ClockTest, ADateVariableThatIsNoDateIsRefused) {
  DateVariable variable("tomorrow");
  // The refusal comes as the clock is made, before today() is asked.
  EXPECT_EQ(testing::failureOf([] { clockOfRun(true); }), FailureKind::IllegalFunctionCall);
}

}  // namespace
}  // namespace kartei
