// A CUPS destination, reached through libcups on the server it finds
// (CUPS_SERVER, client.conf or the local scheduler): the default
// destination, or a queue by its name. Each exchange with the server is
// bounded by the printer's time-out ("Device Timeout") and broken off by a
// Break ("Break"); whatever else goes wrong is "Device Fault", with the
// reason CUPS gave as the failure's detail.
#pragma once

#include <chrono>
#include <string>

namespace kartei {

class CupsQueue {
 public:
  // Asks the server for the destination: the default one when `queue` is
  // empty. Fails when the server cannot be reached or has no such queue.
  CupsQueue(const std::string& queue, std::chrono::milliseconds timeout);

  // Submits `pdf` as one job named `title`.
  void print(const std::string& pdf, const std::string& title) const;

 private:
  std::string destination_;
  std::chrono::milliseconds timeout_;
};

}  // namespace kartei
