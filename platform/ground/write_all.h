// The one loop that writes every byte of a piece, for every writer of the
// system: a file of the disk, a descriptor, standard output, a printer.
// The system may take fewer bytes than it was given, or break a write off
// for a signal; the loop asks again until all went out or a write failed.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace kartei {

// Writes all of `bytes` through `writeSome`, which writes a first part of
// what it is given: `writeSome(std::string_view rest, std::size_t& written)`
// answers 0 and sets how many bytes of `rest` it took, or answers an errno
// value. EINTR means that it took none and is to be asked again (a signal
// broke the write off, or the descriptor that had no room has some now).
// 0 when all went out; otherwise the errno of the write that failed, or EIO
// for one that took nothing.
template <typename WriteSome>
int writeAll(std::string_view bytes, WriteSome&& writeSome) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    const int error = writeSome(bytes, written);
    if (error == EINTR) continue;
    if (error != 0) return error;
    if (written == 0) return EIO;
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace kartei
