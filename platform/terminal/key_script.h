// The key notation of headless mode, read byte by byte:
//   a line feed or a carriage return (a CR LF pair once) is Enter;
//   {ENTER} {ESC} {BS} {TAB}, {F1}..{F10}, {HOME} {UP} {PGUP} {LEFT} {RIGHT}
//   {END} {DOWN} {PGDN} {INS} {DEL} are keys; {#n} is the character n;
//   {SNAP} asks for a snapshot; {POLL n} (or {POLL}) marks the next key as
//   typed ahead for the n-th look without waiting;
//   every other byte is the key with that character code.
// A brace that starts no known notation stands for itself.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "platform/terminal/key.h"

namespace kartei {

// Where the notation's bytes come from. nextByte() gives -1 at the end.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int nextByte() = 0;
};

class StringByteSource : public ByteSource {
 public:
  explicit StringByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int nextByte() override;

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

// Reads a file descriptor, the rest of which goes on to the next program.
// A regular file is read in pieces, and handBack() sets its offset back
// to the first byte not given out; anything else (a pipe, a terminal) is
// read one byte at a time, since a byte read from it cannot be put back.
class FdByteSource : public ByteSource {
 public:
  explicit FdByteSource(int fd);
  int nextByte() override;
  int fd() const { return fd_; }
  // The descriptor's offset, for a regular file, put back after the bytes
  // given out: nothing stays read ahead.
  void handBack();

 private:
  // Reads the next bytes (a piece, or one); false at the end or on an error.
  bool readOn();

  int fd_;
  std::size_t pieceBytes_;  // read at once: 1 unless the file can be seeked
  std::string piece_;
  std::size_t at_ = 0;  // in piece_
};

struct SnapRequest {};
struct PollMark {
  int looks = 1;
};
using KeyToken = std::variant<Key, SnapRequest, PollMark>;

class KeyScript {
 public:
  explicit KeyScript(ByteSource& source) : source_(source) {}

  // The next token, or nothing at the end of the script.
  std::optional<KeyToken> next();
  // The token that next() gives next, left for it; nullptr at the end of the
  // script. Valid until the next call of next() or unread().
  const KeyToken* peek();
  // The number of source bytes the last token of next() was made of.
  int lastTokenLength() const { return lastTokenLength_; }
  // Gives a token back; it comes again from next().
  void unread(KeyToken token, int rawLength);
  // How many bytes have been taken from the source but not yet used.
  int unusedByteCount() const;
  // True when the last byte taken from the source was a carriage return,
  // so that a line feed coming next still belongs to that Enter.
  bool lastByteWasCarriageReturn() const { return lastWasCarriageReturn_; }

 private:
  int nextRawByte();
  std::optional<KeyToken> readBraced();

  ByteSource& source_;
  std::deque<std::pair<KeyToken, int>> unread_;  // token and its raw byte count
  std::deque<int> pendingBytes_;                 // bytes of a brace that named nothing
  bool lastWasCarriageReturn_ = false;
  int lastTokenLength_ = 0;
};

}  // namespace kartei
