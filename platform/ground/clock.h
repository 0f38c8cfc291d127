// The system date.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace kartei {

struct Date {
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int year = 1980;

  bool operator==(const Date&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() const = 0;
};

// The local system date.
class SystemClock : public Clock {
 public:
  Date today() const override;
};

// One date, whatever the day.
class FixedClock : public Clock {
 public:
  explicit FixedClock(Date date) : date_(date) {}
  Date today() const override { return date_; }

 private:
  Date date_;
};

// The clock of a run. In headless mode the environment variable
// KARTEI_TODAY, when set, gives the date as a report prints it
// ("12-24-2026", month, day and year), so that a scripted run gives the same
// bytes on any day and across midnight; a value that is no such date is the
// failure "Illegal function call". Otherwise, and always on the terminal,
// the local system date.
std::unique_ptr<Clock> clockOfRun(bool headless);

// "MM-DD-YYYY" as a date; nothing for any other text or a day the month
// does not have.
std::optional<Date> parseDate(std::string_view text);

}  // namespace kartei
