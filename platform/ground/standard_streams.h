// Output to descriptors without the standard C++ streams: those are set up
// at every start of a program that uses them (some 80 microseconds here, a
// tenth of opening a database of 9,999 records), and the programs mostly say
// nothing on standard output or standard error.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace kartei {

// Makes sure that standard input, output and error (descriptors 0, 1 and
// 2) are open, each closed one on /dev/null, so that no file the program
// opens later (a database file, its journal, its lock) can become one of
// them and take what is meant for them. Called first at every start; false
// when /dev/null cannot be opened. The descriptors opened stay for the
// whole run, as standard ones do.
bool openStandardDescriptors();

// Writes all of `bytes` to `fd`, again after an interruption or a part
// written (writeAll, platform/ground/write_all.h). 0 when all went out;
// else the errno of the write that failed, or EIO for one that took nothing.
int writeToDescriptor(int fd, std::string_view bytes);

// One write(2) of `bytes` to `fd`: 0 and how many bytes it took, or its
// errno. What writeAll asks of a descriptor.
int writeSomeTo(int fd, std::string_view bytes, std::size_t& written);

// Writes `text` to standard output or standard error at once, as far as the
// descriptor takes it: a message that cannot be written is not a failure
// of its own (it mostly tells of one already).
void writeMessage(int fd, std::string_view text);

// A stream on standard output or standard error whose every write goes out
// at once by writeToDescriptor: for the tools, which write their lines to a
// std::ostream. A write that does not go out sets badbit.
class MessageStream : public std::ostream {
 public:
  explicit MessageStream(int fd);

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd) : fd_(fd) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

   private:
    int fd_;
  };
  Buffer buffer_;
};

}  // namespace kartei
