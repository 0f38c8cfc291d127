/*
 * Opens missing standard descriptors on /dev/null and sends text out through write(2). Both
 * writeMessage() and MessageWriter go through writeToDescriptor(), which runs the writeAll() loop
 * over writeSomeTo(). A MessageWriter gathers text in text_, sends it on up to the last newline,
 * and keeps the first failure in error_, which stops all later output.
 */
#include "platform/ground/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ground/write_all.h"

namespace kartei {

bool openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: `fd` itself, since those below are open.
    int opened = -1;
    do {
      opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened != fd) return false;
  }
  return true;
}

int writeSomeTo(int fd, std::string_view bytes, std::size_t& written) {
  const ssize_t result = ::write(fd, bytes.data(), bytes.size());
  if (result < 0) return errno;
  written = static_cast<std::size_t>(result);
  return 0;
}

int writeToDescriptor(int fd, std::string_view bytes) {
  return writeAll(bytes, [fd](std::string_view rest, std::size_t& written) {
    return writeSomeTo(fd, rest, written);
  });
}

void writeMessage(int fd, std::string_view text) { writeToDescriptor(fd, text); }

MessageWriter::~MessageWriter() { finish(); }

int MessageWriter::finish() {
  // A second call, such as the destructor's after an explicit one, finds text_ empty and writes
  // nothing.
  if (fd_ != kCollecting) writeOut(text_.size());
  return error_;
}

MessageWriter& MessageWriter::operator<<(std::string_view text) {
  if (error_ != 0) return *this;
  text_ += text;
  // With "a\nbc" lineEnd is 1, so the 2 bytes "bc" stay in text_ and everything before them goes
  // out in one piece.
  const std::size_t lineEnd = text.rfind('\n');
  if (fd_ != kCollecting && lineEnd != std::string_view::npos)
    writeOut(text_.size() - (text.size() - lineEnd - 1));
  return *this;
}

void MessageWriter::writeOut(std::size_t size) {
  if (size == 0 || error_ != 0) return;
  error_ = writeToDescriptor(fd_, std::string_view(text_).substr(0, size));
  text_.erase(0, size);
}

}  // namespace kartei
