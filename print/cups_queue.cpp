#include "print/cups_queue.h"

#include <cups/cups.h>

#include <memory>
#include <string>

#include "platform/ground/failure.h"

namespace kartei {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait on the server looks at the time-out.
constexpr auto kWatch = std::chrono::milliseconds(200);

struct Connection {
  explicit Connection(Clock::time_point until) : deadline(until) {}
  Clock::time_point deadline;
  std::unique_ptr<http_t, void (*)(http_t*)> http{nullptr, httpClose};
};

// libcups asks on every pause of the server whether to go on waiting.
int goOnWaiting(http_t*, void* connection) {
  return Clock::now() < static_cast<Connection*>(connection)->deadline;
}

}  // namespace

std::string schedulerName() {
  const std::string server = cupsServer();
  if (server.starts_with("/")) return "localhost";
  return ippPort() == IPP_PORT ? server : server + ":" + std::to_string(ippPort());
}

namespace {

// The failure of an exchange that did not succeed.
[[noreturn]] void failExchange(const Connection& connection, const std::string& what) {
  if (Clock::now() >= connection.deadline)
    failWithDetail(FailureKind::DeviceTimeout,
                   "printer: CUPS: " + what + ": " + schedulerName() + " did not answer in time");
  failWithDetail(FailureKind::DeviceFault, "printer: CUPS: " + what + ": " + cupsLastErrorString());
}

// Connects in tries of kWatch each, so that a server that does not answer
// is waited for until the deadline. A try that fails before its time is up
// found nobody there to answer.
void connect(Connection& connection) {
  for (;;) {
    const auto tried = Clock::now();
    connection.http.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                       cupsEncryption(), 1, static_cast<int>(kWatch.count()),
                                       nullptr));
    if (connection.http) break;
    if (Clock::now() >= connection.deadline)
      failExchange(connection, "cannot reach the server " + schedulerName());
    if (Clock::now() - tried < kWatch / 2)
      failWithDetail(FailureKind::DeviceFault, "printer: CUPS: no CUPS scheduler at " +
                                                   schedulerName() + " (is cups running?)");
  }
  httpSetTimeout(connection.http.get(), std::chrono::duration<double>(kWatch).count(), goOnWaiting,
                 &connection);
}

}  // namespace

CupsQueue::CupsQueue(const std::string& queue, std::chrono::milliseconds timeout)
    : deadline_(Clock::now() + timeout) {
  Connection connection(deadline_);
  connect(connection);
  cups_dest_t* dest =
      cupsGetNamedDest(connection.http.get(), queue.empty() ? nullptr : queue.c_str(), nullptr);
  if (!dest)
    failExchange(connection, queue.empty() ? "no default destination" : "no queue " + queue);
  destination_ = dest->name;
  cupsFreeDests(1, dest);
}

void CupsQueue::print(const std::string& pdf, const std::string& title) const {
  Connection connection(deadline_);
  connect(connection);
  http_t* http = connection.http.get();
  const char* name = destination_.c_str();
  const int job = cupsCreateJob(http, name, title.c_str(), 0, nullptr);
  if (job == 0) failExchange(connection, "the job was refused by " + destination_);
  const bool sent = cupsStartDocument(http, name, job, title.c_str(), CUPS_FORMAT_PDF, 1) ==
                        HTTP_STATUS_CONTINUE &&
                    cupsWriteRequestData(http, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE &&
                    cupsFinishDocument(http, name) == IPP_STATUS_OK;
  // A job whose document did not arrive whole is aborted by the server.
  if (!sent) failExchange(connection, "the job could not be sent to " + destination_);
}

}  // namespace kartei
