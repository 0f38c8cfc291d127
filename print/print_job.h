// One run of kartei-print (platform/printing/printing_protocol.h): the target opened
// and, unless it is only checked, the printer stream printed on it as
// sheets. A PDF file is written beside the target and renamed over it when
// it is complete, so that a viewer never sees half a file; a CUPS queue is
// sent the PDF as one job.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/printing/paper.h"

namespace kartei {

struct PrintRequest {
  enum class Target { Pdf, Cups };
  Target target = Target::Pdf;
  std::string where;  // the PDF's path, or the CUPS queue ("" for the default destination)
  Paper paper = Paper::A4;
  std::chrono::milliseconds timeout{30000};
  // The job's name; none when the target is only checked.
  std::optional<std::string> title;
};

// Carries out `request`, the printer stream read from `input` to its end;
// fails as the printer port says (printer_port.h), each failure's detail
// naming the target.
void printJob(const PrintRequest& request, int input);

}  // namespace kartei
