// The printer targets that print a job as sheets: a PDF file, and a CUPS
// queue that is sent the PDF. The job's bytes are kept until it ends.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/cups_queue.h"
#include "platform/failure.h"
#include "platform/pdf_sheets.h"
#include "platform/printer_targets.h"
#include "platform/sheets.h"
#include "platform/standard_streams.h"

namespace kartei {
namespace {

// The PDF is written into a file of its own beside FILE.pdf, made when the
// job starts (so that a directory that cannot take it fails then), and
// renamed over FILE.pdf when it is complete: a viewer never sees half a file.
class PdfTarget : public PrinterTarget {
 public:
  PdfTarget(const std::string& path, const PrinterSettings& settings)
      : path_(path), paper_(settings.paper) {
    checkPrinterFont();
    const std::filesystem::path target(path);
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    fd_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd_ < 0) fail(FailureKind::DeviceFault);
    temporary_ = temporary;
  }
  ~PdfTarget() override { abandon(); }

  void write(std::string_view bytes) override { job_ += bytes; }

  void finish(const std::string& title) override {
    const std::string pdf = pdfOfSheets(printSheets(job_), paper_, title);
    if (const int error = writeToDescriptor(fd_, pdf)) failAndDrop(error);
    if (fchmod(fd_, 0644) != 0 || fsync(fd_) != 0) failAndDrop(errno);
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) failAndDrop(errno);
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) failAndDrop(errno);
    temporary_.clear();
  }

  void abandon() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

 private:
  [[noreturn]] void failAndDrop(int error) {
    abandon();
    failForWriteError(error);
  }

  std::string path_;
  Paper paper_;
  std::string temporary_;
  int fd_ = -1;
  std::string job_;
};

class CupsTarget : public PrinterTarget {
 public:
  CupsTarget(const std::string& queue, const PrinterSettings& settings)
      : paper_(settings.paper), queue_((checkPrinterFont(), queue), settings.timeout) {}

  void write(std::string_view bytes) override { job_ += bytes; }

  void finish(const std::string& title) override {
    queue_.print(pdfOfSheets(printSheets(job_), paper_, title), title);
  }

  // Nothing has reached the server yet.
  void abandon() noexcept override {}

 private:
  Paper paper_;
  CupsQueue queue_;
  std::string job_;
};

}  // namespace

std::unique_ptr<PrinterTarget> openPdfTarget(const std::string& path,
                                             const PrinterSettings& settings) {
  return std::make_unique<PdfTarget>(path, settings);
}

std::unique_ptr<PrinterTarget> openCupsTarget(const std::string& queue,
                                              const PrinterSettings& settings) {
  return std::make_unique<CupsTarget>(queue, settings);
}

}  // namespace kartei
