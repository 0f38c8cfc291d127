// The writer of the modes' lines: what `<<` makes of each value, when a
// line goes out to its descriptor, and that nothing goes out after a write
// that failed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/ground/standard_streams.h"

namespace kartei {
namespace {

// A pipe whose read end takes what is there without waiting.
class Pipe {
 public:
  Pipe() {
    EXPECT_EQ(::pipe(ends_.data()), 0);
    ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    ::close(ends_[0]);
    ::close(ends_[1]);
  }
  int writeEnd() const { return ends_[1]; }
  void stopWaitingToWrite() const { ::fcntl(ends_[1], F_SETFL, O_NONBLOCK); }

  // What was written to the pipe and not yet read.
  std::string drain() const {
    std::string bytes;
    std::array<char, 4096> piece;
    for (ssize_t got; (got = ::read(ends_[0], piece.data(), piece.size())) > 0;)
      bytes.append(piece.data(), static_cast<std::size_t>(got));
    return bytes;
  }

 private:
  std::array<int, 2> ends_ = {-1, -1};
};

// The one-byte types that a stream writes as characters or as words are
// no numbers to a MessageWriter: writing one does not compile.
static_assert(MessageNumber<short> && MessageNumber<int> && MessageNumber<std::size_t>);
static_assert(!MessageNumber<bool> && !MessageNumber<signed char> &&
              !MessageNumber<unsigned char> && !MessageNumber<std::uint8_t>);

TEST(MessageWriterTest, WritesEachValueAsAStreamDoes) {
  MessageWriter writer;
  const std::string name = "C:STOCK";
  const char* said = "records";
  writer << "kartei: " << name << ' ' << std::string_view("has") << ' ' << 0 << ' ' << said << ", "
         << -7 << ' ' << std::size_t{42} << ' ' << std::numeric_limits<std::int64_t>::min() << ' '
         << std::numeric_limits<std::uint64_t>::max() << "\n";
  EXPECT_EQ(writer.text(),
            "kartei: C:STOCK has 0 records, -7 42 -9223372036854775808 18446744073709551615\n");
}

TEST(MessageWriterTest, ALineGoesOutWhenItIsWholeAndTheRestWhenTheWriterEnds) {
  const Pipe pipe;
  {
    MessageWriter writer(pipe.writeEnd());
    writer << "C:STOCK"
           << ": ";
    EXPECT_EQ(pipe.drain(), "");
    writer << "no faults\nC:ST";
    EXPECT_EQ(pipe.drain(), "C:STOCK: no faults\n");
    writer << "OCK: a\nb\nc";
    EXPECT_EQ(pipe.drain(), "C:STOCK: a\nb\n");
  }
  EXPECT_EQ(pipe.drain(), "c");
}

TEST(MessageWriterTest, NothingGoesOutAfterAWriteThatFailed) {
  const Pipe pipe;
  pipe.stopWaitingToWrite();
  const std::string full(1 << 16, 'x');
  while (::write(pipe.writeEnd(), full.data(), full.size()) > 0) {
  }
  {
    MessageWriter writer(pipe.writeEnd());
    writer << "lost\n";  // the pipe has no room: the write fails
    pipe.drain();
    writer << "not written\n"
           << "nor this";
  }
  EXPECT_EQ(pipe.drain(), "");
}

}  // namespace
}  // namespace kartei
