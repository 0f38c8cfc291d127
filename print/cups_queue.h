// A CUPS destination, reached through libcups on the server it finds
// (CUPS_SERVER, client.conf or the local scheduler): the default
// destination, or a queue by its name. The exchanges with the server for
// the destination, and those for a job, are each bounded by the printer's
// time-out ("Device Timeout");
// whatever else goes wrong is "Device Fault", with the reason as the
// failure's detail: "no CUPS scheduler at localhost (is cups running?)" when
// nobody answers at the server's address, the reason CUPS gave when the
// scheduler answers and refuses.
#pragma once

#include <chrono>
#include <string>

namespace kartei {

// The scheduler that libcups finds, as a user names it: "localhost" for
// the local one (whose socket libcups may name instead), with the port when
// it is not CUPS's own ("127.0.0.1:8631").
std::string schedulerName();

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
