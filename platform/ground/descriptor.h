// A file descriptor with exactly one owner, which closes it exactly once:
// when the owner ends, when it is given another descriptor, or when close()
// is called to see the error of the close. A descriptor moves from owner to
// owner; it is never copied.
#pragma once

#include <unistd.h>

#include <utility>

namespace kartei {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  // Takes ownership of `fd` (a negative one is none).
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it (to a program started by exec).
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) ::close(old);
  }
  // Closes now: 0, or -1 with errno set when the close failed (a write the
  // system kept back that could not be made).
  int close() {
    const int old = std::exchange(fd_, -1);
    return old < 0 ? 0 : ::close(old);
  }

 private:
  int fd_ = -1;
};

}  // namespace kartei
