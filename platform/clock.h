// The system date.
#pragma once

namespace kartei {

struct Date {
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int year = 1980;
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

}  // namespace kartei
