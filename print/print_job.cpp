/*
 * Splits a print run in two: opening the target, which checks the font and creates the temporary
 * file or asks for the queue before any job is needed, and printing the job that readJob
 * collected. The constructor fills just one of pdf_ and cups_, and print chooses its path by
 * whether pdf_ is set.
 */
#include "print/print_job.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/ground/failure.h"
#include "platform/printing/printer_targets.h"
#include "print/cups_queue.h"
#include "print/pdf_sheets.h"
#include "print/sheets.h"

namespace kartei {

std::optional<JobInput> readJob(int input) {
  std::string all;
  std::array<char, 65536> chunk;
  for (;;) {
    const ssize_t got = ::read(input, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failAtPrinter(FailureKind::DeviceIOError, "the printer stream", errno);
    all.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // Only the first NUL divides the input, so later ones stay in the stream: "A", NUL, "B", NUL
  // gives the title "A" and a two-byte stream.
  const std::size_t end = all.find('\0');
  if (end == std::string::npos) return std::nullopt;
  return JobInput{all.substr(0, end), all.substr(end + 1)};
}

OpenTarget::OpenTarget(const PrintRequest& request) : request_(request) {
  checkPrinterFont();
  if (request.target == PrintRequest::Target::Pdf) {
    // Made when the target opens, so that a directory that cannot take it
    // fails then.
    if (const int error = TemporaryFile::create(posixFileSystem(), request.where,
                                                Creation::CreateNewOwnerWrites, pdf_))
      failAtPrinter(FailureKind::DeviceFault, request.where, error);
  } else {
    cups_.emplace(request.where, request.timeout);
  }
}

OpenTarget::~OpenTarget() = default;

void OpenTarget::print(const JobInput& job) {
  const std::string pdf = pdfOfSheets(printSheets(job.stream), request_.paper, job.title);
  if (!pdf_) return cups_->print(pdf, job.title);
  // The rename comes only after a successful write, so a failed write never replaces the target.
  if (const int error = pdf_->write(pdf)) failForWriteError(error, request_.where);
  if (const int error = pdf_->renameOverTarget(Durability::Durable))
    failForWriteError(error, request_.where);
}

}  // namespace kartei
