// A file system that fails and loses power as a test plans it, over
// another one (the one in memory, or the system's), and the model of what
// a disk may hold after a power cut.
//
// Every call that changes what is on the disk is one fault point: creating
// a file, writing, changing a length, flushing a file, renaming, removing,
// flushing a directory. While a plan is made the layer counts them, and
// the n-th one meets the planned fault:
//   DiskFull    the call fails as with a full disk ("Disk full");
//   MediaError  the call fails as with a bad sector ("Disk Media Error");
//   PowerCut    the call and every one after it do nothing and report
//               success, as if the power went during it (a write may
//               have reached the disk in part: see the crash model);
//   LostWrite   a write (or extension) that the disk kept back while it
//               wrote later ones: it does nothing, and the power goes just
//               before the next flush of the same file. A fault point that
//               is no write (a cut of the length among them) meets nothing.
// Without a plan the calls pass through, and nothing is counted.
//
// The crash model. From the plan on, the layer remembers every change and
// what has been made durable: a file's writes and lengths by a flush of
// the file, its names (created, renamed, removed) by a flush of their
// directory. After the power went, crashStates gives what the disk may
// then hold: everything made durable, and a subset of the changes since
// (a seeded sample of subsets, the empty and the full one always among
// them), or a write torn at the 512-byte sectors of the file.
//
// Like the one in memory it tells no file identities (FileSystem::identify
// as the default), so that no check stamp, which a run writes only once a
// tick of the clock has passed, comes between the fault points a plan counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "tests/platform/files/support/memory_file_system.h"

namespace kartei {

enum class FileFault { DiskFull, MediaError, PowerCut, LostWrite };

// The states a crash may leave that crashStates samples.
enum class CrashSample {
  Subsets,     // a subset of the changes since their last flush
  TornWrites,  // every change kept, but one write of several sectors torn
};

class FaultyFileSystem : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner);
  ~FaultyFileSystem() override;

  // The `faultAt`-th fault point from now on (from 1) meets `fault`, and the
  // crash model starts with the disk as it is.
  void plan(int faultAt, FileFault fault);
  // The plan ends and the power is back: the calls pass through again.
  void endPlan();

  // True once the planned fault point has been reached.
  bool struck() const;
  // The fault point that met the fault ("write /data/STOCK.DTA"); empty when
  // none did (not reached yet, or no write for a LostWrite).
  const std::string& struckPoint() const;
  // True after the power went: nothing may change the disk any more.
  bool powerIsCut() const;

  // What the disk may hold after the power went, starting from `atPlan`
  // (the disk when the plan was made), without repeats; `seed` picks the
  // sample. A write that the power cut met counts as one not flushed: it
  // may have reached the disk, whole or in part.
  std::vector<MemoryFileSystem::Image> crashStates(const MemoryFileSystem::Image& atPlan,
                                                   CrashSample sample, unsigned seed) const;

  int open(const std::filesystem::path& path, Access access, Creation creation,
           std::unique_ptr<OpenFile>& file) override;
  std::unique_ptr<OpenFile> takeOver(int handle) override;
  EntryType typeOf(const std::filesystem::path& path) override;
  int ownershipOf(const std::filesystem::path& path, Ownership& found) override;
  int list(const std::filesystem::path& directory, std::vector<DirectoryEntry>& entries) override;
  int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int unlink(const std::filesystem::path& path) override;
  int syncDirectory(const std::filesystem::path& directory) override;
  int processId() override;
  bool processIsGone(int pid) override;

 private:
  class File;
  struct Plan;
  // The answer of a call that the fault point `operation` on `subject` (of
  // the file `id`; 0 for a name) stops: the errno value to fail with, or 0
  // when the call must do nothing and report success. Nothing when the
  // call goes on.
  std::optional<int> meet(std::string_view operation, const std::filesystem::path& subject, int id);

  // The layer's own number for the file at `path`, learnt at first sight;
  // a new one for a file `created` there.
  int idOf(const std::filesystem::path& path, bool created);

  FileSystem& inner_;
  std::map<std::filesystem::path, int> ids_;  // the file each name stands for
  int nextId_ = 1;
  std::unique_ptr<Plan> plan_;
};

// A plan of a FaultyFileSystem for as long as the object lives.
class FaultPlan {
 public:
  FaultPlan(FaultyFileSystem& system, int faultAt, FileFault fault) : system_(system) {
    system_.plan(faultAt, fault);
  }
  ~FaultPlan() { system_.endPlan(); }
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;

 private:
  FaultyFileSystem& system_;
};

}  // namespace kartei
