/*
 * Converts the system time to a local date.
 */
#include "platform/clock.h"

#include <ctime>

namespace kartei {

Date SystemClock::today() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_mon counts from 0, tm_year from 1900: 95 gives 1995.
  return Date{local.tm_mon + 1, local.tm_mday, local.tm_year + 1900};
}

}  // namespace kartei
