// The printer device "LPT1:", reached through the --printer target: a file
// path (bytes are appended, as sheets pile up in a printer tray) or
// "|COMMAND" (each opening starts `sh -c COMMAND` and writes into its
// standard input). A target that cannot be opened fails with "Device Fault",
// a write that fails with "Device I/O Error", a full disk with "Out of Paper".
#pragma once

#include <string>
#include <string_view>

namespace kartei {

class PrinterPort {
 public:
  explicit PrinterPort(std::string target);
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  void open();
  bool isOpen() const { return fd_ >= 0; }
  // Sends the bytes unchanged.
  void send(std::string_view bytes);
  // Closes the device; for a command, waits for it to finish.
  void close();

  const std::string& target() const { return target_; }

 private:
  std::string target_;
  int fd_ = -1;
  int child_ = -1;
};

}  // namespace kartei
