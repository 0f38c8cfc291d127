#include "print/print_job.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/ground/descriptor.h"
#include "platform/ground/failure.h"
#include "platform/ground/standard_streams.h"
#include "platform/printing/printer_targets.h"
#include "print/cups_queue.h"
#include "print/pdf_sheets.h"
#include "print/sheets.h"

namespace kartei {
namespace {

// All of the printer stream.
std::string readStream(int input) {
  std::string stream;
  std::array<char, 65536> chunk;
  for (;;) {
    const ssize_t got = ::read(input, chunk.data(), chunk.size());
    if (got == 0) return stream;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failAtPrinter(FailureKind::DeviceIOError, "the printer stream", errno);
    stream.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

// The mode a file of the user's gets: 0644 less the umask. Read before the
// sheets are rendered, while kartei-print has one thread, so that no file
// is created while the umask is 0.
mode_t modeByUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0644 & ~mask;
}

// The file that the PDF is written into, beside FILE.pdf, made when the job
// starts (so that a directory that cannot take it fails then); removed
// unless it took FILE.pdf's place.
class TemporaryPdf {
 public:
  explicit TemporaryPdf(const std::string& path) : path_(path) {
    const std::filesystem::path target(path);
    std::string temporary =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    fd_.reset(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd_.isOpen()) failAtPrinter(FailureKind::DeviceFault, path_, errno);
    temporary_ = temporary;
    mode_ = modeByUmask();  // mkostemp gives the file 0600
  }
  ~TemporaryPdf() {
    fd_.reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }
  TemporaryPdf(const TemporaryPdf&) = delete;
  TemporaryPdf& operator=(const TemporaryPdf&) = delete;

  // Writes `pdf`, makes it durable and puts it in FILE.pdf's place.
  void replaceTarget(const std::string& pdf) {
    if (const int error = writeToDescriptor(fd_.get(), pdf)) failForWriteError(error, path_);
    if (fchmod(fd_.get(), mode_) != 0 || fsync(fd_.get()) != 0 || fd_.close() != 0)
      failForWriteError(errno, path_);
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) failForWriteError(errno, path_);
    temporary_.clear();
  }

 private:
  std::string path_;
  std::string temporary_;
  FileDescriptor fd_;
  mode_t mode_ = 0;
};

std::string pdfOfStream(const PrintRequest& request, int input) {
  return pdfOfSheets(printSheets(readStream(input)), request.paper, *request.title);
}

}  // namespace

void printJob(const PrintRequest& request, int input) {
  checkPrinterFont();
  if (request.target == PrintRequest::Target::Pdf) {
    TemporaryPdf pdf(request.where);
    if (request.title) pdf.replaceTarget(pdfOfStream(request, input));
    return;
  }
  const CupsQueue queue(request.where, request.timeout);
  if (request.title) queue.print(pdfOfStream(request, input), *request.title);
}

}  // namespace kartei
