#include "platform/file_faults.h"

namespace kartei {

FileFaultPlan::FileFaultPlan(int faultAt, FileFault fault) : faultAt_(faultAt), fault_(fault) {
  installed_ = this;
}

FileFaultPlan::~FileFaultPlan() { installed_ = nullptr; }

std::optional<FileFault> FileFaultPlan::meet(std::string_view point) {
  if (powerIsCut()) return FileFault::PowerCut;
  if (++pointsSeen_ != faultAt_) return std::nullopt;
  struckPoint_ = point;
  return fault_;
}

}  // namespace kartei
