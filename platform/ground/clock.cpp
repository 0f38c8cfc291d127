#include "platform/ground/clock.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/ground/failure.h"

namespace kartei {
namespace {

constexpr const char* kDateVariable = "KARTEI_TODAY";

// The digits of text[from, from + count) as a number; nothing if any is no digit.
std::optional<int> digitsAt(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  const char* first = text.data() + from;
  const auto [end, error] = std::from_chars(first, first + count, value);
  if (error != std::errc{} || end != first + count || *first == '-') return std::nullopt;
  return value;
}

int daysInMonth(int month, int year) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

Date SystemClock::today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

std::optional<Date> parseDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  const std::optional<int> month = digitsAt(text, 0, 2);
  const std::optional<int> day = digitsAt(text, 3, 2);
  const std::optional<int> year = digitsAt(text, 6, 4);
  if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 ||
      *day > daysInMonth(*month, *year))
    return std::nullopt;
  return Date{*month, *day, *year};
}

std::unique_ptr<Clock> clockOfRun(bool headless) {
  const char* given = headless ? std::getenv(kDateVariable) : nullptr;
  if (given == nullptr) return std::make_unique<SystemClock>();
  const std::optional<Date> date = parseDate(given);
  if (!date)
    failWithMessage(FailureKind::IllegalFunctionCall, std::string("Illegal function call: ") +
                                                          kDateVariable + "=" + given +
                                                          " is no date MM-DD-YYYY");
  return std::make_unique<FixedClock>(*date);
}

}  // namespace kartei
