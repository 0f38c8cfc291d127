/*
 * Gathers the bytes of one print job and hands them to a target chosen from the target string.
 * open creates job_, send only appends to pending_, and flush or close passes that on. A set job_
 * is what makes the port open, so both close and abandon move it out before they end the job.
 */
#include "platform/printing/printer_port.h"

#include <algorithm>
#include <cctype>

#include "platform/ground/failure.h"
#include "platform/printing/printer_targets.h"

namespace kartei {
namespace {

constexpr char kCommandMark = '|';
constexpr std::string_view kCupsTarget = "lp";
constexpr std::string_view kCupsQueuePrefix = "lp:";
constexpr std::string_view kPdfExtension = ".pdf";
constexpr std::string_view kDefaultJobTitle = "kartei report";

// A file named just ".pdf" does not count. For "x.PDF" the last four characters are compared in
// lower case.
bool endsWithPdf(std::string_view target) {
  if (target.size() <= kPdfExtension.size()) return false;
  std::string_view end = target.substr(target.size() - kPdfExtension.size());
  return std::equal(end.begin(), end.end(), kPdfExtension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::unique_ptr<PrinterTarget> openTarget(const std::string& target,
                                          const PrinterSettings& settings) {
  // The order of the tests decides: "|cat > x.pdf" is a command and "lp:x.pdf" a queue, though
  // both end in ".pdf".
  if (!target.empty() && target.front() == kCommandMark)
    return openCommandTarget(target.substr(1), settings);
  if (target == kCupsTarget) return openCupsTarget("", settings);
  if (target.starts_with(kCupsQueuePrefix))
    return openCupsTarget(target.substr(kCupsQueuePrefix.size()), settings);
  if (endsWithPdf(target)) return openPdfTarget(target, settings);
  return openFileTarget(target, settings);
}

}  // namespace

PrinterPort::PrinterPort(std::string target, PrinterSettings settings)
    : target_(std::move(target)), settings_(settings) {}

PrinterPort::~PrinterPort() { abandon(); }

void PrinterPort::open() {
  close();
  // Set anew for each job, so a name given before open is lost.
  title_ = kDefaultJobTitle;
  job_ = openTarget(target_, settings_);
}

void PrinterPort::send(std::string_view bytes) {
  if (!job_) fail(FailureKind::DeviceIOError);
  pending_ += bytes;
}

void PrinterPort::flush() {
  if (!job_ || pending_.empty()) return;
  // What could not be written is not kept for a later try.
  const std::string bytes = std::move(pending_);
  // A moved-from string may still hold text, so it is emptied explicitly.
  pending_.clear();
  job_->write(bytes);
}

void PrinterPort::close() {
  if (!job_) return;
  try {
    flush();
  } catch (const Failure&) {
    abandon();
    throw;
  }
  // The port is closed whatever the end of the job says.
  const std::unique_ptr<PrinterTarget> job = std::move(job_);
  job->finish(title_);
}

void PrinterPort::abandon() noexcept {
  pending_.clear();
  if (!job_) return;
  const std::unique_ptr<PrinterTarget> job = std::move(job_);
  job->abandon();
}

}  // namespace kartei
