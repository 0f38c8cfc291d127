// The targets printed as sheets, a PDF file and a CUPS queue: each job is
// handed to kartei-print (printing_protocol.h), which renders it and
// delivers it. The job's bytes are kept here until it ends.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// A job of kartei-print's, which is started when the target opens and
// prints at the finish (printing_protocol.h).
class RenderedTarget : public PrinterTarget {
 public:
  // `where` is how kartei-print is told the target ("--pdf" FILE, "--cups"
  // QUEUE); it is opened at once.
  RenderedTarget(std::string target, const std::vector<std::string>& where,
                 const PrinterSettings& settings)
      : target_(std::move(target)),
        settings_(settings),
        helperPath_(findHelper(target_)),
        helper_(helperPath_.string(), argumentsFor(where), target_, settings_.timeout, true) {
    if (helper_.awaitAnswer(settings_.timeout + kHelperGrace)) return;
    end(std::nullopt);
    failWithDetail(FailureKind::DeviceFault, "printer: " + target_ + ": " + helperPath_.string() +
                                                 " ended before the target was open");
  }

  void write(std::string_view bytes) override { job_ += bytes; }

  void finish(const std::string& title) override {
    std::optional<Failure> writeFailure;
    try {
      helper_.write(title + '\0');
      helper_.write(job_);
    } catch (const Failure& failure) {
      // It stopped reading: its end says why.
      if (failure.kind() != FailureKind::DeviceIOError) throw;
      writeFailure = failure;
    }
    end(writeFailure);
  }

  // Its input ends without a title: nothing is printed.
  void abandon() noexcept override { helper_.abandon(); }

 private:
  std::vector<std::string> argumentsFor(const std::vector<std::string>& where) const {
    std::vector<std::string> arguments = {printing::kHelperName,
                                          "--protocol",
                                          std::to_string(printing::kProtocolVersion),
                                          "--paper",
                                          paperName(settings_.paper),
                                          "--timeout-ms",
                                          std::to_string(settings_.timeout.count())};
    arguments.insert(arguments.end(), where.begin(), where.end());
    return arguments;
  }

  // Waits for kartei-print's end and fails as it says; `writeFailure` is
  // what the job's write met, if anything.
  void end(const std::optional<Failure>& writeFailure) {
    const int status = helper_.finish(settings_.timeout + kHelperGrace);
    if (WIFEXITED(status) && WEXITSTATUS(status) == printing::kPrinted) {
      if (writeFailure) throw *writeFailure;
      return;
    }
    const std::string said = helper_.errors().lastLine();
    if (WIFEXITED(status) && printing::isFailureStatus(WEXITSTATUS(status)) && !said.empty())
      failWithDetail(printing::failureOfStatus(WEXITSTATUS(status)), said);
    const std::string ended =
        "printer: " + target_ + ": " + helperPath_.string() + " " + PrinterProcess::endOf(status);
    failWithDetail(FailureKind::DeviceFault, said.empty() ? ended : ended + ": " + said);
  }

  std::string target_;
  PrinterSettings settings_;
  fs::path helperPath_;
  PrinterProcess helper_;
  std::string job_;
};

// What can be told of a PDF target without kartei-print: a directory that
// is not there, or that takes no new file, fails before the helper starts.
void checkPdfDirectory(const std::string& path) {
  const fs::path directory = fs::path(path).parent_path();
  if (::access(directory.empty() ? "." : directory.c_str(), W_OK | X_OK) != 0)
    failAtPrinter(FailureKind::DeviceFault, path, errno);
}

}  // namespace

std::unique_ptr<PrinterTarget> openPdfTarget(const std::string& path,
                                             const PrinterSettings& settings) {
  checkPdfDirectory(path);
  return std::make_unique<RenderedTarget>(path, std::vector<std::string>{"--pdf", path}, settings);
}

std::unique_ptr<PrinterTarget> openCupsTarget(const std::string& queue,
                                              const PrinterSettings& settings) {
  return std::make_unique<RenderedTarget>(queue.empty() ? "lp" : "lp:" + queue,
                                          std::vector<std::string>{"--cups", queue}, settings);
}

}  // namespace kartei
