// The targets printed as sheets, a PDF file and a CUPS queue: each job is
// handed to kartei-print (printing_protocol.h), which renders it and
// delivers it. The job's bytes are kept here until it ends.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ground/failure.h"
#include "platform/ground/own_directory.h"
#include "platform/printing/printer_process.h"
#include "platform/printing/printer_targets.h"
#include "platform/printing/printing_protocol.h"

namespace kartei {
namespace {

namespace fs = std::filesystem;

// How much longer than the time-out the end of kartei-print is waited for:
// its own waits are bounded by the time-out, and what it says of them is
// the better detail.
constexpr auto kHelperGrace = std::chrono::seconds(1);

// Where kartei-print is looked for: beside the running program, as in the
// build tree, and where it is installed, relative to the installed programs.
std::vector<fs::path> helperPlaces() {
  const fs::path directory = ownDirectory();
  return {directory / printing::kHelperName,
          (directory / KARTEI_LIBEXEC_FROM_BINDIR / printing::kHelperName).lexically_normal()};
}

fs::path findHelper(const std::string& target) {
  const std::vector<fs::path> places = helperPlaces();
  for (const fs::path& place : places)
    if (::access(place.c_str(), X_OK) == 0) return place;
  failWithDetail(FailureKind::DeviceFault,
                 "printer: " + target + ": " + printing::kHelperName + " is in neither " +
                     places[0].parent_path().string() + " nor " + places[1].parent_path().string());
}

class RenderedTarget : public PrinterTarget {
 public:
  // `where` is how kartei-print is told the target ("--pdf" FILE, "--cups"
  // QUEUE); it is checked at once.
  RenderedTarget(std::string target, std::vector<std::string> where,
                 const PrinterSettings& settings)
      : target_(std::move(target)),
        settings_(settings),
        helper_(findHelper(target_)),
        where_(std::move(where)) {
    run({"--check"}, "");
  }

  void write(std::string_view bytes) override { job_ += bytes; }

  void finish(const std::string& title) override { run({"--title", title}, job_); }

  // Nothing has gone out: kartei-print runs only within open and finish.
  void abandon() noexcept override {}

 private:
  // Runs kartei-print with `request`, `stream` on its standard input, and
  // fails as its end says.
  void run(const std::vector<std::string>& request, const std::string& stream) {
    std::vector<std::string> arguments = {printing::kHelperName,
                                          "--protocol",
                                          std::to_string(printing::kProtocolVersion),
                                          "--paper",
                                          paperName(settings_.paper),
                                          "--timeout-ms",
                                          std::to_string(settings_.timeout.count())};
    arguments.insert(arguments.end(), where_.begin(), where_.end());
    arguments.insert(arguments.end(), request.begin(), request.end());
    PrinterProcess helper(helper_.string(), arguments, target_, settings_.timeout);
    std::optional<Failure> writeFailure;
    try {
      helper.write(stream);
    } catch (const Failure& failure) {
      // It stopped reading: its end says why.
      if (failure.kind() != FailureKind::DeviceIOError) throw;
      writeFailure = failure;
    }
    const int status = helper.finish(settings_.timeout + kHelperGrace);
    if (WIFEXITED(status) && WEXITSTATUS(status) == printing::kPrinted) {
      if (writeFailure) throw *writeFailure;
      return;
    }
    const std::string said = helper.errors().lastLine();
    if (WIFEXITED(status) && printing::isFailureStatus(WEXITSTATUS(status)) && !said.empty())
      failWithDetail(printing::failureOfStatus(WEXITSTATUS(status)), said);
    const std::string end =
        "printer: " + target_ + ": " + helper_.string() + " " + PrinterProcess::endOf(status);
    failWithDetail(FailureKind::DeviceFault, said.empty() ? end : end + ": " + said);
  }

  std::string target_;
  PrinterSettings settings_;
  fs::path helper_;
  std::vector<std::string> where_;
  std::string job_;
};

}  // namespace

std::unique_ptr<PrinterTarget> openPdfTarget(const std::string& path,
                                             const PrinterSettings& settings) {
  return std::make_unique<RenderedTarget>(path, std::vector<std::string>{"--pdf", path}, settings);
}

std::unique_ptr<PrinterTarget> openCupsTarget(const std::string& queue,
                                              const PrinterSettings& settings) {
  return std::make_unique<RenderedTarget>(queue.empty() ? "lp" : "lp:" + queue,
                                          std::vector<std::string>{"--cups", queue}, settings);
}

}  // namespace kartei
