/*
 * Counts fault points for the installed plan and decides what each one meets; once the power is
 * cut, counting stops.
 */
#include "platform/file_faults.h"

namespace kartei {

FileFaultPlan::FileFaultPlan(int faultAt, FileFault fault) : faultAt_(faultAt), fault_(fault) {
  installed_ = this;
}

FileFaultPlan::~FileFaultPlan() { installed_ = nullptr; }

std::optional<FileFault> FileFaultPlan::meet(std::string_view operation, std::string_view subject) {
  // Tested before the count, so this flush itself already meets the power cut.
  if (!lostWriteOf_.empty() && operation == "flush" && subject == lostWriteOf_) powerIsCut_ = true;
  if (powerIsCut_) return FileFault::PowerCut;
  if (++pointsSeen_ != faultAt_) return std::nullopt;
  const bool isWrite = operation == "write" || operation == "extend";
  // The point is already counted: a LostWrite planned for point 3 never strikes if point 3 is a
  // flush.
  if (fault_ == FileFault::LostWrite && !isWrite) return std::nullopt;
  struckPoint_ = std::string(operation) + " " + std::string(subject);
  if (fault_ == FileFault::LostWrite) lostWriteOf_ = subject;
  if (fault_ == FileFault::PowerCut) powerIsCut_ = true;
  return fault_;
}

}  // namespace kartei
