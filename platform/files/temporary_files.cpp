#include "platform/files/temporary_files.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/files/dos_names.h"

namespace kartei {

namespace fs = std::filesystem;

namespace {

constexpr char kTemporaryMark = '.';

// How many names of this run a creation tries: more than a killed run of
// the same number can have left beside one file.
constexpr int kNameTries = 100;

fs::path temporaryPath(FileSystem& fileSystem, const fs::path& target) {
  static unsigned counter = 0;
  std::string name(1, kTemporaryMark);
  name.append(target.filename().string()).append(".");
  name.append(std::to_string(fileSystem.processId())).append(".").append(std::to_string(++counter));
  return target.parent_path() / name;
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process number of a temporary file's name, or 0 when the name is not
// one of ours.
int temporaryOwner(std::string_view fileName) {
  if (fileName.empty() || fileName[0] != kTemporaryMark) return 0;
  const std::size_t counterPoint = fileName.rfind('.');
  if (counterPoint == 0 || !allDigits(fileName.substr(counterPoint + 1))) return 0;
  const std::size_t pidPoint = fileName.rfind('.', counterPoint - 1);
  if (pidPoint == 0 || pidPoint == std::string_view::npos) return 0;
  const std::string_view pid = fileName.substr(pidPoint + 1, counterPoint - pidPoint - 1);
  if (!allDigits(pid) || pid.size() > 9 || !isDosName(fileName.substr(1, pidPoint - 1))) return 0;
  return static_cast<int>(std::stol(std::string(pid)));
}

}  // namespace

int TemporaryFile::create(FileSystem& fileSystem, const fs::path& target, Creation creation,
                          std::unique_ptr<TemporaryFile>& made, Access access) {
  int error = EEXIST;
  for (int tries = 0; tries < kNameTries && error == EEXIST; ++tries) {
    fs::path path = temporaryPath(fileSystem, target);
    std::unique_ptr<OpenFile> file;
    error = fileSystem.open(path, access, creation, file);
    if (error == 0)
      made.reset(new TemporaryFile(fileSystem, target, std::move(path), std::move(file)));
  }
  return error;
}

TemporaryFile::TemporaryFile(FileSystem& fileSystem, fs::path target, fs::path path,
                             std::unique_ptr<OpenFile> file)
    : fileSystem_(fileSystem),
      target_(std::move(target)),
      path_(std::move(path)),
      file_(std::move(file)) {}

TemporaryFile::~TemporaryFile() {
  file_.reset();
  if (!renamed_) fileSystem_.unlink(path_);
}

int TemporaryFile::write(std::string_view bytes) {
  const int error = writeAllAt(*file_, length_, bytes);
  if (error == 0) length_ += bytes.size();
  return error;
}

int TemporaryFile::readAt(std::uint64_t offset, std::span<char> buffer, std::size_t& got) {
  return file_->readAt(offset, buffer, got);
}

int TemporaryFile::renameOverTarget(Durability durability) {
  if (durability == Durability::Durable) {
    if (const int error = file_->sync()) return error;
  }
  if (const int error = file_->close()) return error;
  if (const int error = fileSystem_.rename(path_, target_)) return error;
  renamed_ = true;
  return 0;
}

bool isLeftTemporary(FileSystem& fileSystem, const DirectoryEntry& entry) {
  const int owner = temporaryOwner(entry.name);
  return owner > 0 && entry.type == EntryType::Regular &&
         (owner == fileSystem.processId() || fileSystem.processIsGone(owner));
}

}  // namespace kartei
