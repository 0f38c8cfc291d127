// A seam for tests of what a failing disk does to the programs.
//
// Every operation of the file layer that changes what is on the disk is one
// fault point: creating a file, writing, extending, flushing, renaming,
// removing, flushing a directory. While a FileFaultPlan is installed it
// counts them, and the n-th one meets the planned fault:
//   DiskFull    the operation fails as with a full disk ("Disk full");
//   MediaError  the operation fails as with a bad sector ("Disk Media Error");
//   PowerCut    the operation and every one after it do nothing and report
//               success, as if the power went just before it: the disk keeps
//               what the operations before it left, until the plan ends;
//   LostWrite   a write (or extension) that the disk kept back while it
//               wrote later ones, as a disk that writes back in an order of
//               its own: it does nothing, and the power goes just before the
//               next flush of the same file. A fault point that is no write
//               meets nothing.
// Without a plan installed (the programs' case) a fault point costs the test
// of one pointer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kartei {

enum class FileFault { DiskFull, MediaError, PowerCut, LostWrite };

class FileFaultPlan {
 public:
  // Installs the plan: the `faultAt`-th fault point from now on (from 1)
  // meets `fault`. One plan at a time.
  FileFaultPlan(int faultAt, FileFault fault);
  // Uninstalls the plan; the power is back.
  ~FileFaultPlan();
  FileFaultPlan(const FileFaultPlan&) = delete;
  FileFaultPlan& operator=(const FileFaultPlan&) = delete;

  // True once the planned fault point has been reached.
  bool struck() const { return pointsSeen_ >= faultAt_; }
  // The fault point that met the fault ("write C:STOCK.DTA (data/STOCK.DTA)");
  // empty when none did (not reached yet, or no write for a LostWrite).
  const std::string& struckPoint() const { return struckPoint_; }

  // For the file layer. The fault that the fault point `operation` ("write",
  // "extend", "flush", "create", "rename", "remove") on the file `subject`
  // meets, if any.
  std::optional<FileFault> meet(std::string_view operation, std::string_view subject);
  // True after the power went: nothing may change the disk any more.
  bool powerIsCut() const { return powerIsCut_; }
  // The plan installed, or null.
  static FileFaultPlan* installed() { return installed_; }

 private:
  static inline FileFaultPlan* installed_ = nullptr;

  int faultAt_;
  FileFault fault_;
  int pointsSeen_ = 0;
  std::string struckPoint_;
  std::string lostWriteOf_;  // the subject of the lost write, until the power goes
  bool powerIsCut_ = false;
};

}  // namespace kartei
