/*
 * Splits a stream of bytes into key tokens. A byte source gives single bytes; nextRawByte takes
 * the bytes left by a brace that named nothing before any new ones, and next() makes Enter,
 * notations and plain characters of them. Tokens given back come before all of these and keep
 * their raw lengths, so peek() can look ahead without losing count of the unused bytes.
 */
#include "platform/terminal/key_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/ground/failure.h"
#include "platform/ground/signals.h"

namespace kartei {
namespace {

// How much of a key file is read at once.
constexpr std::size_t kKeyPieceBytes = 4096;

struct NamedKey {
  std::string_view name;
  Key key;
};

constexpr std::array<NamedKey, 24> kNamedKeys = {{
    {"ENTER", Key::character(kEnter)},
    {"ESC", Key::character(kEscape)},
    {"BS", Key::character(kBackspace)},
    {"TAB", Key::character(kTab)},
    {"F1", Key::scan(59)},
    {"F2", Key::scan(60)},
    {"F3", Key::scan(61)},
    {"F4", Key::scan(62)},
    {"F5", Key::scan(63)},
    {"F6", Key::scan(64)},
    {"F7", Key::scan(65)},
    {"F8", Key::scan(66)},
    {"F9", Key::scan(67)},
    {"F10", Key::scan(68)},
    {"HOME", Key::scan(kScanHome)},
    {"UP", Key::scan(kScanUp)},
    {"PGUP", Key::scan(kScanPageUp)},
    {"LEFT", Key::scan(kScanLeft)},
    {"RIGHT", Key::scan(kScanRight)},
    {"END", Key::scan(kScanEnd)},
    {"DOWN", Key::scan(kScanDown)},
    {"PGDN", Key::scan(kScanPageDown)},
    {"INS", Key::scan(kScanInsert)},
    {"DEL", Key::scan(kScanDelete)},
}};

// A name may have up to 12 characters, as in {POLL 1234567}. The 13th ends the attempt, so a lone
// "{" does not read the whole script in search of "}".
constexpr std::size_t kLongestNotation = 12;

std::optional<int> parseNumber(std::string_view digits) {
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be a number: "12x" and an empty text give nothing, as does a value too
  // large for int.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<KeyToken> tokenForName(std::string_view name) {
  for (const NamedKey& named : kNamedKeys)
    if (named.name == name) return named.key;
  if (name == "SNAP") return SnapRequest{};
  if (name == "POLL") return PollMark{1};
  if (name.starts_with("POLL ")) {
    auto looks = parseNumber(name.substr(5));
    // A count below 1 names nothing, so {POLL 0} comes out as eight plain characters.
    if (looks && *looks >= 1) return PollMark{*looks};
  }
  if (name.starts_with("#")) {
    auto code = parseNumber(name.substr(1));
    if (code && *code >= 0 && *code <= 255) return Key::character(static_cast<std::uint8_t>(*code));
  }
  return std::nullopt;
}

}  // namespace

int StringByteSource::nextByte() {
  if (position_ >= bytes_.size()) return -1;
  // Unsigned, so that byte 255 stays apart from the -1 that means the end.
  return static_cast<unsigned char>(bytes_[position_++]);
}

FdByteSource::FdByteSource(int fd) : fd_(fd), pieceBytes_(1) {
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) pieceBytes_ = kKeyPieceBytes;
}

int FdByteSource::nextByte() {
  if (at_ == piece_.size() && !readOn()) return -1;
  return static_cast<unsigned char>(piece_[at_++]);
}

bool FdByteSource::readOn() {
  piece_.resize(pieceBytes_);
  at_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, piece_.data(), piece_.size());
    if (got > 0) {
      piece_.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (got < 0 && errno == EINTR) {
      // A signal that ends the program must not leave it waiting for keys.
      if (breakRequested()) fail(FailureKind::Break);
      continue;
    }
    // The end and an error look alike to the caller. With piece_ empty and at_ 0, a later
    // nextByte() tries the read again.
    piece_.clear();
    return false;
  }
}

void FdByteSource::handBack() {
  // After a piece of 4096 bytes with 10 given out, the offset goes back by 4086. A one-byte piece
  // is given out as soon as it is read, so a pipe is never seeked.
  const auto ahead = static_cast<off_t>(piece_.size() - at_);
  if (ahead > 0) ::lseek(fd_, -ahead, SEEK_CUR);
  piece_.clear();
  at_ = 0;
}

int KeyScript::nextRawByte() {
  if (!pendingBytes_.empty()) {
    int byte = pendingBytes_.front();
    pendingBytes_.pop_front();
    ++lastTokenLength_;
    return byte;
  }
  int byte = source_.nextByte();
  if (byte >= 0) ++lastTokenLength_;
  return byte;
}

std::optional<KeyToken> KeyScript::next() {
  if (!unread_.empty()) {
    KeyToken token = unread_.front().first;
    lastTokenLength_ = unread_.front().second;
    unread_.pop_front();
    return token;
  }
  // A line feed skipped below counts towards the token after it: "\r\nA" gives Enter with length
  // 1, then A with length 2.
  lastTokenLength_ = 0;
  for (;;) {
    int byte = nextRawByte();
    if (byte < 0) return std::nullopt;
    bool afterCarriageReturn = lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == '\r';
    if (byte == '\n' && afterCarriageReturn) continue;  // CR LF is one Enter
    if (byte == '\r' || byte == '\n') return Key::character(kEnter);
    if (byte == '{') {
      if (auto token = readBraced()) return token;
      lastTokenLength_ = 1;  // the rest is pending and counted there
      return Key::character('{');
    }
    return Key::character(static_cast<std::uint8_t>(byte));
  }
}

// After "{": reads up to "}" and names the token; a brace that names
// nothing gives back the bytes it read, to be taken as keys themselves.
std::optional<KeyToken> KeyScript::readBraced() {
  std::string name;
  for (;;) {
    int byte = nextRawByte();
    if (byte < 0) break;
    if (byte == '}') {
      if (auto token = tokenForName(name)) return token;
      name += '}';
      break;
    }
    name += static_cast<char>(byte);
    if (name.size() > kLongestNotation) break;
  }
  // Appending keeps the bytes in order because the queue is empty here. An earlier failed brace
  // leaves at most 12 bytes after a "{" taken from it, with "}" only as the last, so this attempt
  // has read them all before it fails.
  for (char c : name) pendingBytes_.push_back(static_cast<unsigned char>(c));
  return std::nullopt;
}

// Put at the front, so the token given back last comes out first.
void KeyScript::unread(KeyToken token, int rawLength) { unread_.emplace_front(token, rawLength); }

const KeyToken* KeyScript::peek() {
  if (unread_.empty()) {
    std::optional<KeyToken> token = next();
    if (!token) return nullptr;
    // Stored with its length, so that next() can set lastTokenLength_ again when it hands the
    // token out.
    unread(*token, lastTokenLength_);
  }
  return &unread_.front().first;
}

int KeyScript::unusedByteCount() const {
  int count = static_cast<int>(pendingBytes_.size());
  // A token that was only peeked at counts with all its bytes: {F1} adds 4.
  for (const auto& entry : unread_) count += entry.second;
  return count;
}

}  // namespace kartei
