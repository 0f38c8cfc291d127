// The kinds of printer target behind the printer port (printer_port.h),
// each opened for one print job.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ground/failure.h"
#include "platform/printing/printer_port.h"

namespace kartei {

// Where one print job goes; the port opens one for each job.
class PrinterTarget {
 public:
  virtual ~PrinterTarget() = default;
  // Takes bytes of the job, in order.
  virtual void write(std::string_view bytes) = 0;
  // The job is complete: it is delivered under `title`.
  virtual void finish(const std::string& title) = 0;
  // The job is given up on the way out of a failure; raises nothing.
  virtual void abandon() noexcept = 0;
};

// Each opens the target for a job, or fails as the port says.
// The raw targets (raw_printer.cpp): the bytes go out unchanged.
std::unique_ptr<PrinterTarget> openFileTarget(const std::string& path,
                                              const PrinterSettings& settings);
std::unique_ptr<PrinterTarget> openCommandTarget(const std::string& command,
                                                 const PrinterSettings& settings);
// The targets printed as sheets by kartei-print (printing_client.cpp).
std::unique_ptr<PrinterTarget> openPdfTarget(const std::string& path,
                                             const PrinterSettings& settings);
std::unique_ptr<PrinterTarget> openCupsTarget(const std::string& queue,
                                              const PrinterSettings& settings);

// The failure of `kind` at the printer `target` for the system's `error`,
// both named in its detail ("printer: nodir/x.prn: No such file or
// directory").
[[noreturn]] void failAtPrinter(FailureKind kind, std::string_view target, int error);

// The failure of a write to `target` that failed with `error`: "Out of
// Paper" for a full disk, a quota or the file size limit, "Device I/O
// Error" otherwise.
[[noreturn]] void failForWriteError(int error, std::string_view target);

}  // namespace kartei
