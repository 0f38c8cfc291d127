// kartei-print: prints one job of kartei's as sheets (platform/printing/printing_protocol.h).
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ground/failure.h"
#include "platform/ground/signals.h"
#include "platform/ground/standard_streams.h"
#include "platform/printing/printing_protocol.h"
#include "print/cups_queue.h"
#include "print/print_job.h"

namespace {

using namespace kartei;

// A refusal of the command line: its one line on standard error.
struct BadRequest {
  std::string reason;
};

int numberOf(std::string_view option, std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1)
    throw BadRequest{std::string(option) + " wants a whole number from 1, not \"" +
                     std::string(text) + "\""};
  return number;
}

// The request of the command line; the protocol is looked at first, so that
// a kartei of another build is refused by its version, whatever else it says.
PrintRequest requestOf(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2 || arguments[0] != "--protocol")
    throw BadRequest{"the command line starts with --protocol (kartei starts this program)"};
  const int protocol = numberOf("--protocol", arguments[1]);
  if (protocol != printing::kProtocolVersion)
    throw BadRequest{"kartei speaks printing protocol " + std::to_string(protocol) + ", " +
                     printing::kHelperName + " protocol " +
                     std::to_string(printing::kProtocolVersion) +
                     ": the two are of different builds"};
  PrintRequest request;
  bool targetGiven = false;
  for (std::size_t i = 2; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (i + 1 == arguments.size()) throw BadRequest{option + " needs a value"};
    const std::string& value = arguments[++i];
    if (option == "--pdf" || option == "--cups") {
      request.target = option == "--pdf" ? PrintRequest::Target::Pdf : PrintRequest::Target::Cups;
      request.where = value;
      targetGiven = true;
    } else if (option == "--paper") {
      const std::optional<Paper> paper = paperNamed(value);
      if (!paper) throw BadRequest{"--paper wants letter or a4"};
      request.paper = *paper;
    } else if (option == "--timeout-ms") {
      request.timeout = std::chrono::milliseconds(numberOf(option, value));
    } else {
      throw BadRequest{"unknown option " + option};
    }
  }
  if (!targetGiven) throw BadRequest{"no target: --pdf FILE or --cups QUEUE"};
  return request;
}

// What the run says when its time-out passes or a signal ends it, made
// before the signal that may need it: libcups neither bounds every one of
// its waits nor ends them at a signal.
std::string timeoutLine;
std::string breakLine;

void sayAndEnd(const std::string& line, int status) {
  writeMessage(STDERR_FILENO, line);  // no more than write(2): safe in a signal handler
  _exit(status);
}
extern "C" void endAtTimeout(int) { sayAndEnd(timeoutLine, printing::kDeviceTimeout); }
extern "C" void endAtBreak(int) { sayAndEnd(breakLine, printing::kBreak); }

// Makes the run end with "Device Timeout" when it is not done within the
// time-out, and with "Break" at once at SIGINT, SIGTERM or SIGHUP.
void prepareEnds(const PrintRequest& request) {
  const std::string within = " within " + std::to_string(request.timeout.count()) + " ms\n";
  const bool cups = request.target == PrintRequest::Target::Cups;
  const std::string target = cups ? "CUPS: " + schedulerName() : request.where;
  timeoutLine = "printer: " + target + (cups ? ": did not answer" : ": not printed") + within;
  breakLine = "printer: " + target + ": broken off by a signal\n";
  signal(SIGALRM, endAtTimeout);
  for (const int breakSignal : {SIGINT, SIGTERM, SIGHUP}) signal(breakSignal, endAtBreak);
}

// Starts the time-out of one stage of the run (none for 0).
void limitStage(std::chrono::milliseconds timeout) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(seconds.count());
  timer.it_value.tv_usec =
      static_cast<suseconds_t>(std::chrono::microseconds(timeout - seconds).count());
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// The run: the target opened within the time-out, the readiness said, the
// job waited for as long as kartei takes to make it, then printed within
// the time-out again.
void run(const PrintRequest& request) {
  prepareEnds(request);
  limitStage(request.timeout);
  OpenTarget target(request);
  limitStage(std::chrono::milliseconds(0));
  writeMessage(STDOUT_FILENO, printing::kReady);
  const std::optional<JobInput> job = readJob(STDIN_FILENO);
  if (!job) return;
  limitStage(request.timeout);
  target.print(*job);
}

int endWith(int status, const std::string& line) {
  writeMessage(STDERR_FILENO, line + "\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ignoreBrokenPipes();
  // A file size limit makes a write fail ("Out of Paper") rather than
  // end the program.
  signal(SIGXFSZ, SIG_IGN);
  try {
    const PrintRequest request = requestOf(std::vector<std::string>(argv + 1, argv + argc));
    run(request);
    return printing::kPrinted;
  } catch (const BadRequest& bad) {
    return endWith(printing::kBadRequest, std::string(printing::kHelperName) + ": " + bad.reason);
  } catch (const Failure& failure) {
    return endWith(
        printing::statusOfFailure(failure.kind()),
        failure.detail().empty() ? "printer: " + std::string(failure.what()) : failure.detail());
  } catch (const std::exception& error) {
    return endWith(printing::kDeviceFault, "printer: " + std::string(error.what()));
  }
}
