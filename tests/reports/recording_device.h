// A device that records what a report writes, and the blanks of its lines.
#pragma once

#include <cstdint>
#include <string>

#include "console/device.h"

namespace kartei::testing {

// A device of unlimited width that keeps what is written; a line end is 13.
class RecordingDevice : public Device {
 public:
  int width() const override { return kUnlimitedWidth; }
  int column() const override { return column_; }
  void putChar(std::uint8_t c) override {
    bytes += static_cast<char>(c);
    if (c == 13) {
      column_ = 1;
    } else if (c >= 32) {
      ++column_;
    }
  }
  void lineEnd() override { putChar(13); }

  std::string bytes;

 private:
  int column_ = 1;
};

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace kartei::testing
