#include "platform/ground/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

int writeToDescriptor(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void writeMessage(int fd, std::string_view text) { writeToDescriptor(fd, text); }

MessageStream::MessageStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

MessageStream::Buffer::int_type MessageStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return writeToDescriptor(fd_, std::string_view(&byte, 1)) == 0 ? c : traits_type::eof();
}

std::streamsize MessageStream::Buffer::xsputn(const char* text, std::streamsize count) {
  const std::string_view bytes(text, static_cast<std::size_t>(count));
  return writeToDescriptor(fd_, bytes) == 0 ? count : 0;
}

}  // namespace kartei
