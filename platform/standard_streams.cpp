/*
 * Writes text straight to a file descriptor, either by one call or through an ostream whose
 * overflow and xsputn both use the same write loop.
 */
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>

namespace kartei {
namespace {

// The bytes of `text` that went out.
std::size_t writeWhatGoes(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // An error just ends the loop; the short count is the sign of it.
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  return done;
}

}  // namespace

void writeMessage(int fd, std::string_view text) { writeWhatGoes(fd, text); }

// rdbuf() sets the buffer once buffer_ exists, and clears the badbit that the null buffer caused.
MessageStream::MessageStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

MessageStream::Buffer::int_type MessageStream::Buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return writeWhatGoes(fd_, std::string_view(&byte, 1)) == 1 ? c : traits_type::eof();
}

std::streamsize MessageStream::Buffer::xsputn(const char* text, std::streamsize count) {
  return static_cast<std::streamsize>(
      writeWhatGoes(fd_, std::string_view(text, static_cast<std::size_t>(count))));
}

}  // namespace kartei
