// Output to descriptors without the standard C++ streams: those are set up
// at every start of a program that uses them (some 80 microseconds here, a
// tenth of opening a database of 9,999 records), and the programs mostly say
// nothing on standard output or standard error.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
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

// The integers that a MessageWriter writes in digits: those of more than
// one byte. A char is written as the character it is; a bool, a signed
// and an unsigned char, which a stream writes otherwise, are refused.
template <typename T>
concept MessageNumber = std::integral<T> && sizeof(T) > 1;

// Lines for standard output or standard error, written as a stream's are
// (`err << "kartei: " << name << " has " << count << " fields\n"`) but
// without one: the first stream of a run sets up the C++ library's locales,
// which the modes never use. A writer on a descriptor sends each line to it
// by writeToDescriptor once the line is whole, and a last part of a line
// when it ends; a writer of no descriptor collects all it is given, for
// text(). Once a write fails, nothing more goes out (a descriptor that took
// no line is not asked again, as a std::ostream with badbit is not).
class MessageWriter {
 public:
  // Collects what it is given, for text().
  MessageWriter() = default;
  // Writes to `fd`, which it does not close.
  explicit MessageWriter(int fd) : fd_(fd) {}
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;
  ~MessageWriter();

  MessageWriter& operator<<(std::string_view text);
  MessageWriter& operator<<(char c) { return *this << std::string_view(&c, 1); }
  // An integer in decimal digits, a minus sign before a negative one.
  template <MessageNumber Number>
  MessageWriter& operator<<(Number number) {
    char digits[std::numeric_limits<Number>::digits10 + 2];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), number);
    return *this << std::string_view(digits, end.ptr);
  }

  // What a writer of no descriptor was given.
  const std::string& text() const { return text_; }
  // Writes what is left of the last line; then 0 when everything went
  // out, else the errno of the write that failed (after which nothing more
  // was written).
  int finish();

 private:
  static constexpr int kCollecting = -1;

  // Sends the first `size` bytes of text_ to fd_ and drops them.
  void writeOut(std::size_t size);

  int fd_ = kCollecting;
  int error_ = 0;  // of the write that failed
  // Collected, or the part of a line not yet written.
  std::string text_;
};

}  // namespace kartei
