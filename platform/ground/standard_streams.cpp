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
