#include "tests/platform/files/support/file_faults.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace kartei {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSector = 512;

// One change of the disk since the plan, on the file `id` (the layer's own
// number for an inode) or on names.
struct Change {
  enum Kind { Adopt, Create, Write, Resize, Rename, Unlink } kind;
  int id = 0;
  fs::path path;             // Adopt, Create, Rename (from), Unlink
  fs::path to;               // Rename
  std::uint64_t offset = 0;  // Write; the length for Resize
  std::string bytes;         // Write
  bool durable = false;
};

// The changes replayed on an image: names share contents as inodes do.
class Replay {
 public:
  explicit Replay(const MemoryFileSystem::Image& start) : directories_(start.directories) {
    for (const auto& [path, bytes] : start.files)
      names_[path] = std::make_shared<std::string>(bytes);
  }
  void apply(const Change& change, bool kept) {
    switch (change.kind) {
      case Change::Adopt: {
        const auto found = names_.find(change.path);
        inodes_[change.id] =
            found != names_.end() ? found->second : std::make_shared<std::string>();
        return;
      }
      case Change::Create:
        if (kept) names_[change.path] = inode(change.id);
        return;
      case Change::Write:
        if (kept) held(writeInMemory(*inode(change.id), change.offset, change.bytes));
        return;
      case Change::Resize:
        if (kept) held(resizeInMemory(*inode(change.id), change.offset));
        return;
      case Change::Rename:
        if (kept && names_.contains(change.path)) {
          std::shared_ptr<std::string> moved = names_[change.path];
          names_.erase(change.path);
          names_[change.to] = std::move(moved);
        }
        return;
      case Change::Unlink:
        if (kept) names_.erase(change.path);
        return;
    }
  }
  MemoryFileSystem::Image image() const {
    MemoryFileSystem::Image image{directories_, {}};
    for (const auto& [path, bytes] : names_) image.files[path] = *bytes;
    return image;
  }

 private:
  // An image holds its files in memory: a change that reaches beyond what
  // the process can hold (on a file system on disk) leaves no image.
  static void held(int error) {
    if (error != 0) throw std::length_error("a crash state beyond what memory can hold");
  }
  std::shared_ptr<std::string>& inode(int id) {
    std::shared_ptr<std::string>& bytes = inodes_[id];
    if (!bytes) bytes = std::make_shared<std::string>();
    return bytes;
  }
  std::set<fs::path> directories_;
  std::map<fs::path, std::shared_ptr<std::string>> names_;
  std::map<int, std::shared_ptr<std::string>> inodes_;
};

// A write cut at the sector boundaries of its file, one change a sector.
std::vector<Change> sectorsOf(const Change& write) {
  std::vector<Change> sectors;
  for (std::size_t done = 0; done < write.bytes.size(); done += sectors.back().bytes.size()) {
    Change sector = write;
    sector.offset = write.offset + done;
    // The bytes up to the next boundary (a sector at most) or the end of the write.
    const auto toBoundary = static_cast<std::size_t>(kSector - sector.offset % kSector);
    sector.bytes = write.bytes.substr(done, toBoundary);
    sectors.push_back(std::move(sector));
  }
  return sectors;
}

}  // namespace

struct FaultyFileSystem::Plan {
  int faultAt;
  FileFault fault;
  int pointsSeen = 0;
  std::string struckPoint;
  std::optional<int> lostWriteOf;  // the file of the lost write, until the power goes
  bool powerIsCut = false;
  bool cutMidWrite = false;  // the power went during the write at the struck point
  std::vector<Change> changes;

  // The fault that the fault point `operation` on `subject` (of the file
  // `id`, 0 for none) meets, if any.
  std::optional<FileFault> meet(std::string_view operation, const fs::path& subject, int id) {
    if (lostWriteOf && operation == "flush" && id == *lostWriteOf) powerIsCut = true;
    if (powerIsCut) return FileFault::PowerCut;
    if (++pointsSeen != faultAt) return std::nullopt;
    const bool isWrite = operation == "write" || operation == "extend";
    if (fault == FileFault::LostWrite && !isWrite) return std::nullopt;
    struckPoint = std::string(operation) + " " + subject.string();
    if (fault == FileFault::LostWrite) lostWriteOf = id;
    if (fault == FileFault::PowerCut) {
      powerIsCut = true;
      cutMidWrite = operation == "write";
    }
    return fault;
  }

  void record(Change change) { changes.push_back(std::move(change)); }
  void makeDataDurable(int id) {
    for (Change& change : changes)
      if (change.id == id && (change.kind == Change::Write || change.kind == Change::Resize))
        change.durable = true;
  }
  void makeNamesDurable(const fs::path& directory) {
    const fs::path name = directory.lexically_normal();
    for (Change& change : changes) {
      const bool names = change.kind == Change::Create || change.kind == Change::Rename ||
                         change.kind == Change::Unlink;
      if (names && (change.path.parent_path() == name || change.to.parent_path() == name))
        change.durable = true;
    }
  }
};

namespace {

// What a call that meets `fault` answers: the error of a failing disk, or
// 0 for one that does nothing (the power went, or the write is lost).
int answerTo(FileFault fault) {
  switch (fault) {
    case FileFault::DiskFull:
      return ENOSPC;
    case FileFault::MediaError:
      return EIO;
    case FileFault::PowerCut:
    case FileFault::LostWrite:
      break;
  }
  return 0;
}

}  // namespace

// An opening whose changes are fault points of the plan.
class FaultyFileSystem::File : public OpenFile {
 public:
  File(FaultyFileSystem& system, std::unique_ptr<OpenFile> inner, fs::path path, int id)
      : system_(system), inner_(std::move(inner)), path_(std::move(path)), id_(id) {}

  int readAt(std::uint64_t offset, std::span<char> buffer, std::size_t& got) override {
    if (!inner_) {  // a file that the power cut kept from being created
      got = 0;
      return 0;
    }
    return inner_->readAt(offset, buffer, got);
  }
  int writeAt(std::uint64_t offset, std::string_view bytes, std::size_t& written) override {
    written = bytes.size();
    if (const std::optional<int> stopped = system_.meet("write", path_, id_)) {
      // The write that the power cut met may have reached the disk in part.
      if (*stopped == 0 && system_.plan_ && std::exchange(system_.plan_->cutMidWrite, false))
        system_.plan_->record({Change::Write, id_, {}, {}, offset, std::string(bytes), false});
      return *stopped;
    }
    const int error = inner_->writeAt(offset, bytes, written);
    if (error == 0 && system_.plan_)
      system_.plan_->record(
          {Change::Write, id_, {}, {}, offset, std::string(bytes.substr(0, written)), false});
    return error;
  }
  int size(std::uint64_t& length) override {
    if (!inner_) {
      length = 0;
      return 0;
    }
    return inner_->size(length);
  }
  int resize(std::uint64_t length) override {
    std::uint64_t old = 0;
    if (const int error = size(old)) return error;
    if (const std::optional<int> stopped =
            system_.meet(old < length ? "extend" : "truncate", path_, id_))
      return *stopped;
    const int error = inner_->resize(length);
    if (error == 0 && system_.plan_)
      system_.plan_->record({Change::Resize, id_, {}, {}, length, {}, false});
    return error;
  }
  int sync() override {
    if (const std::optional<int> stopped = system_.meet("flush", path_, id_)) return *stopped;
    const int error = inner_->sync();
    if (error == 0 && system_.plan_) system_.plan_->makeDataDurable(id_);
    return error;
  }
  int close() override { return inner_ ? inner_->close() : 0; }
  int lock() override { return inner_ ? inner_->lock() : 0; }
  int lockHolder() override { return inner_ ? inner_->lockHolder() : 0; }
  int ownership(Ownership& found) override {
    if (inner_) return inner_->ownership(found);
    // A file the power cut kept from being made would have been this user's.
    found = {runningUser(), true, false, false};
    return 0;
  }
  bool isAt(const fs::path& path) override { return inner_ && inner_->isAt(path); }
  int handOn(int& handle) override { return inner_ ? inner_->handOn(handle) : EBADF; }

 private:
  FaultyFileSystem& system_;
  std::unique_ptr<OpenFile> inner_;  // null for a file the power cut kept from being made
  fs::path path_;
  int id_;
};

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}
FaultyFileSystem::~FaultyFileSystem() = default;

void FaultyFileSystem::plan(int faultAt, FileFault fault) {
  plan_ = std::make_unique<Plan>();
  plan_->faultAt = faultAt;
  plan_->fault = fault;
  for (const auto& [path, id] : ids_) plan_->record({Change::Adopt, id, path, {}, 0, {}, true});
}

int FaultyFileSystem::idOf(const fs::path& path, bool created) {
  const fs::path name = path.lexically_normal();
  const auto found = ids_.find(name);
  if (found != ids_.end() && !created) return found->second;
  const int id = nextId_++;
  ids_[name] = id;
  if (plan_ && !created) plan_->record({Change::Adopt, id, name, {}, 0, {}, true});
  return id;
}

void FaultyFileSystem::endPlan() { plan_.reset(); }

bool FaultyFileSystem::struck() const { return plan_ && plan_->pointsSeen >= plan_->faultAt; }

const std::string& FaultyFileSystem::struckPoint() const {
  static const std::string none;
  return plan_ ? plan_->struckPoint : none;
}

bool FaultyFileSystem::powerIsCut() const { return plan_ && plan_->powerIsCut; }

std::optional<int> FaultyFileSystem::meet(std::string_view operation, const fs::path& subject,
                                          int id) {
  if (!plan_) return std::nullopt;
  const std::optional<FileFault> fault = plan_->meet(operation, subject, id);
  if (!fault) return std::nullopt;
  return answerTo(*fault);
}

int FaultyFileSystem::open(const fs::path& path, Access access, Creation creation,
                           std::unique_ptr<OpenFile>& file) {
  // Once the power is cut, a name that the program removed in vain is free
  // for it all the same.
  const bool creates =
      creation != Creation::OpenExisting && (inner_.typeOf(path) == EntryType::Missing ||
                                             (createsOnlyNew(creation) && powerIsCut()));
  const int id = idOf(path, creates);
  if (creates) {
    if (const std::optional<int> stopped = meet("create", path, id)) {
      if (*stopped == 0) file = std::make_unique<File>(*this, nullptr, path, id);
      return *stopped;
    }
  }
  std::unique_ptr<OpenFile> inner;
  if (const int error = inner_.open(path, access, creation, inner)) return error;
  if (creates && plan_)
    plan_->record({Change::Create, id, path.lexically_normal(), {}, 0, {}, false});
  file = std::make_unique<File>(*this, std::move(inner), path, id);
  return 0;
}

std::unique_ptr<OpenFile> FaultyFileSystem::takeOver(int handle) { return inner_.takeOver(handle); }

EntryType FaultyFileSystem::typeOf(const fs::path& path) { return inner_.typeOf(path); }

int FaultyFileSystem::ownershipOf(const fs::path& path, Ownership& found) {
  return inner_.ownershipOf(path, found);
}

int FaultyFileSystem::list(const fs::path& directory, std::vector<DirectoryEntry>& entries) {
  return inner_.list(directory, entries);
}

int FaultyFileSystem::rename(const fs::path& from, const fs::path& to) {
  if (const std::optional<int> stopped = meet("rename", to, 0)) return *stopped;
  const int error = inner_.rename(from, to);
  if (error != 0) return error;
  const int id = idOf(from, false);
  ids_.erase(from.lexically_normal());
  ids_[to.lexically_normal()] = id;
  if (plan_)
    plan_->record(
        {Change::Rename, id, from.lexically_normal(), to.lexically_normal(), 0, {}, false});
  return 0;
}

int FaultyFileSystem::unlink(const fs::path& path) {
  if (const std::optional<int> stopped = meet("remove", path, 0)) return *stopped;
  const int error = inner_.unlink(path);
  if (error != 0) return error;
  ids_.erase(path.lexically_normal());
  if (plan_) plan_->record({Change::Unlink, 0, path.lexically_normal(), {}, 0, {}, false});
  return 0;
}

int FaultyFileSystem::syncDirectory(const fs::path& directory) {
  if (const std::optional<int> stopped = meet("flush", directory, 0)) return *stopped;
  const int error = inner_.syncDirectory(directory);
  if (error == 0 && plan_) plan_->makeNamesDurable(directory);
  return error;
}

int FaultyFileSystem::processId() { return inner_.processId(); }

bool FaultyFileSystem::processIsGone(int pid) { return inner_.processIsGone(pid); }

namespace {

// The image that the durable changes and those `kept` of the others leave.
MemoryFileSystem::Image replayed(const MemoryFileSystem::Image& start,
                                 const std::vector<Change>& changes,
                                 const std::vector<bool>& kept) {
  Replay replay(start);
  for (std::size_t i = 0; i < changes.size(); ++i)
    replay.apply(changes[i], changes[i].durable || kept[i]);
  return replay.image();
}

// Which of `count` changes each sampled subset keeps: none, all, all but
// one, only one, and a seeded sample of others; every subset when there
// are few.
std::vector<std::vector<bool>> sampledSubsets(std::size_t count, unsigned seed) {
  std::vector<std::vector<bool>> subsets;
  if (count <= 5) {
    for (std::size_t mask = 0; mask < (std::size_t{1} << count); ++mask) {
      std::vector<bool> kept(count);
      for (std::size_t i = 0; i < count; ++i) kept[i] = (mask >> i & 1) != 0;
      subsets.push_back(std::move(kept));
    }
    return subsets;
  }
  subsets.emplace_back(count, false);
  subsets.emplace_back(count, true);
  for (std::size_t i = 0; i < count; ++i) {
    std::vector<bool> allButOne(count, true);
    allButOne[i] = false;
    subsets.push_back(std::move(allButOne));
    std::vector<bool> onlyOne(count, false);
    onlyOne[i] = true;
    subsets.push_back(std::move(onlyOne));
  }
  std::mt19937 random(seed);
  for (int n = 0; n < 16; ++n) {
    std::vector<bool> kept(count);
    for (std::size_t i = 0; i < count; ++i) kept[i] = (random() & 1) != 0;
    subsets.push_back(std::move(kept));
  }
  return subsets;
}

}  // namespace

std::vector<MemoryFileSystem::Image> FaultyFileSystem::crashStates(
    const MemoryFileSystem::Image& atPlan, CrashSample sample, unsigned seed) const {
  std::vector<MemoryFileSystem::Image> states;
  if (!plan_) return states;
  const std::vector<Change>& changes = plan_->changes;
  const auto add = [&](const std::vector<Change>& log, const std::vector<bool>& kept) {
    MemoryFileSystem::Image image = replayed(atPlan, log, kept);
    if (std::find(states.begin(), states.end(), image) == states.end())
      states.push_back(std::move(image));
  };
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (!changes[i].durable) pending.push_back(i);

  if (sample == CrashSample::Subsets) {
    for (const std::vector<bool>& subset : sampledSubsets(pending.size(), seed)) {
      std::vector<bool> kept(changes.size(), false);
      for (std::size_t i = 0; i < pending.size(); ++i) kept[pending[i]] = subset[i];
      add(changes, kept);
    }
    return states;
  }
  // Every change kept, but one pending write of several sectors torn: only
  // its first half of sectors, or only its second half, reached the disk.
  for (const std::size_t torn : pending) {
    if (changes[torn].kind != Change::Write) continue;
    const std::vector<Change> sectors = sectorsOf(changes[torn]);
    if (sectors.size() < 2) continue;
    std::vector<Change> log(changes.begin(), changes.begin() + static_cast<long>(torn));
    log.insert(log.end(), sectors.begin(), sectors.end());
    log.insert(log.end(), changes.begin() + static_cast<long>(torn) + 1, changes.end());
    for (const bool firstHalf : {true, false}) {
      std::vector<bool> kept(log.size(), true);
      for (std::size_t s = 0; s < sectors.size(); ++s)
        kept[torn + s] = (s < sectors.size() / 2) == firstHalf;
      add(log, kept);
    }
  }
  return states;
}

}  // namespace kartei
