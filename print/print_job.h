// One run of kartei-print (platform/printing/printing_protocol.h): the
// target opened, then the job printed on it as sheets. A PDF file is
// written beside the target and renamed over it when it is complete, so
// that a viewer never sees half a file; a CUPS queue is sent the PDF as one
// job.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/temporary_files.h"
#include "platform/printing/paper.h"
#include "print/cups_queue.h"

namespace kartei {

struct PrintRequest {
  enum class Target { Pdf, Cups };
  Target target = Target::Pdf;
  std::string where;  // the PDF's path, or the CUPS queue ("" for the default destination)
  Paper paper = Paper::A4;
  std::chrono::milliseconds timeout{30000};
};

// A job as it comes on standard input: its name, then the printer stream.
struct JobInput {
  std::string title;
  std::string stream;
};

// All of standard input `input`: the title up to the first NUL byte, the
// printer stream after it; none when the input ends before a NUL (the job
// was given up).
std::optional<JobInput> readJob(int input);

// The target of `request`, open: the font looked up, the PDF's directory
// given a file, the CUPS queue asked for. Each step fails as the printer
// port says (printer_port.h), each failure's detail naming the target.
class OpenTarget {
 public:
  explicit OpenTarget(const PrintRequest& request);
  ~OpenTarget();
  OpenTarget(const OpenTarget&) = delete;
  OpenTarget& operator=(const OpenTarget&) = delete;

  // Prints `job` on the target.
  void print(const JobInput& job);

 private:
  PrintRequest request_;
  std::unique_ptr<TemporaryFile> pdf_;  // the PDF until it takes the target's place
  std::optional<CupsQueue> cups_;
};

}  // namespace kartei
