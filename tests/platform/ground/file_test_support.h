// Helpers shared by the tests, one of each: reading and writing a whole
// file, what a directory holds, whether a text contains another, the
// failure an action raises, a temporary directory per test with verbs over
// its files, and a limit on the size of files.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ground/failure.h"

namespace kartei::testing {

// The bytes of the file at `path`; empty when there is none.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the file at `path` hold exactly `bytes`.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// True for the name of a database's check stamp (".STOCK.checked"),
// which an opening writes only when the files' change times have settled,
// a tick of the clock after the last write: whether a run leaves one
// depends on the moment, so what a directory holds is told without it.
inline bool isCheckStampName(const std::string& name) {
  return name.size() > 9 && name.front() == '.' && name.ends_with(".checked");
}

// The names in `directory`, hidden ones included (check stamps left out),
// sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (!isCheckStampName(entry.path().filename().string()))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Everything in `directory` by name: a file with its bytes (one of more
// than a gigabyte by its length alone), a directory as "NAME/" with none,
// a FIFO, socket or device as "NAME|"; check stamps left out.
inline std::map<std::string, std::string> filesIn(const std::filesystem::path& directory) {
  constexpr std::uintmax_t kLargestRead = std::uintmax_t{1} << 30;
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (isCheckStampName(name)) continue;
    if (entry.is_directory())
      files[name + "/"] = "";
    else if (!entry.is_regular_file())
      files[name + "|"] = "";
    else if (entry.file_size() > kLargestRead)
      files[name] = std::to_string(entry.file_size()) + " bytes";
    else
      files[name] = readFile(entry.path());
  }
  return files;
}

// Removes everything in `directory`, which stays.
inline void emptyDirectory(const std::filesystem::path& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    std::filesystem::remove_all(entry.path());
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Files may grow to `limit` bytes while it lives; a write beyond fails
// (EFBIG) instead of raising the signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = nullptr;
};

// The kind of the Failure that `action` raises, or nothing when it returns.
template <typename Action>
std::optional<FailureKind> failureOf(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TemporaryDirectory {
 public:
  TemporaryDirectory() : path_(uniquePath()) { std::filesystem::create_directories(path_); }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  void writeFile(const std::string& name, const std::string& bytes) const {
    testing::writeFile(path_ / name, bytes);
  }
  std::string fileBytes(const std::string& name) const { return readFile(path_ / name); }
  // The names in the directory, hidden ones included, sorted.
  std::vector<std::string> entries() const { return namesIn(path_); }

 private:
  static std::filesystem::path uniquePath() {
    static std::atomic<unsigned> counter{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        std::string("kartei-") + (test ? test->name() : "test") + "-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
        std::to_string(++counter);
    return std::filesystem::temp_directory_path() / name;
  }

  std::filesystem::path path_;
};

}  // namespace kartei::testing
